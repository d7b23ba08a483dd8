// A File as plug-ins see it: RTM_FILE_INTERFACE.
#pragma once

namespace pimora {

void RegisterFileInterface();

}  // namespace pimora
