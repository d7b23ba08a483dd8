// Where things live on this machine. Paths are absolute and have no trailing separator.
#pragma once

#include <string>

namespace pimora::platform {

enum class StandardFolder {
  kHome,
  kDesktop,
  kPrograms,         // Where the desktop's application menu finds its entries.
  kApplicationData,  // Shared by all of the user's applications.
  kEngineData,       // The engine's own folder inside kApplicationData.
  kEngineSettings,
  kTemporary,
  kRuntime,  // For lock files and the like; may be shared with other users.
};

// Follows HOME and the XDG variables as they are now. The folder need not exist yet. Empty when the
// user has no home.
std::u16string StandardFolderPath(StandardFolder folder);

std::u16string ExecutablePath();
std::u16string ExecutableDirectory();

}  // namespace pimora::platform
