// Lets the user walk to a folder, or type its path. Blocks the calling thread and no other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pimora::platform {

class Waitable;

// Opens at `start`, or as near to it as exists. Gives the absolute path of an existing folder;
// nothing when the user cancels, when nobody is there to ask, and once `interrupt` is ready.
std::optional<std::u16string> BrowseForFolder(std::u16string_view start, std::u16string_view prompt,
                                              int32_t owner_window, Waitable* interrupt = nullptr);

}  // namespace pimora::platform
