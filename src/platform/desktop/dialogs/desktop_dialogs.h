// Message boxes and the save dialog as real windows.
#pragma once

namespace pimora::platform {

// Makes the calls of platform/dialogs.h appear on the desktop whenever there is one. The display is
// not touched until the first of them.
void InstallDesktopDialogs();

}  // namespace pimora::platform
