// Files packed into the executable, so that a finished game can ship as one program.
#pragma once

#include <memory>
#include <string_view>

#include "base/io/file_object.h"

namespace pimora {

// The plain bytes of a resource, which is stored dictionary-coded. Null when there is none.
std::unique_ptr<ZAMFileObject> LoadResourceFile(std::string_view name);

}  // namespace pimora
