// Paths inside an archive: CP932 names between "\" or "/".
#pragma once

#include <string_view>
#include <vector>

namespace pimora {

// The names in a path, without empty ones. A trail byte that equals "\" separates nothing.
std::vector<std::string_view> SplitArchivePath(std::string_view path);

// Where the last name starts, which is the path's length when it ends in a separator.
size_t FindArchiveFileName(std::string_view path);

}  // namespace pimora
