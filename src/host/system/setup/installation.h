// What has been put on this machine: the folder it went to, and a log of every file, folder and
// shortcut, from which it can be removed again by another process.
//
// The log holds the paths that the system really used, so it does not depend on the current
// directory or on the environment of whoever reads it.
#pragma once

#include <string>
#include <string_view>

#include "host/system/setup/file_list.h"

namespace pimora {

class Installation {
 public:
  using View = std::u16string_view;

  EFileList& Log() { return log_; }

  // Ends with a separator once set.
  const std::u16string& Root() const { return root_; }
  void SetRoot(View root);

  // Creates the folders along `path` that are missing, and logs those.
  void CreateDirectoryPath(View path);
  // The same, and logs the last one in any case.
  void AddDirectory(View path);
  // The same for a path that is relative to the root.
  void InstallCreateDirectory(View path);

  // A relative path stays so, and is later taken from the root given to Uninstall().
  void AddInstallFileLog(View path);

  // Logged even when it fails.
  ZAMError InstallCreateShortcutFile(View folder, View name, View target, View arguments);

  // Removes the logged files, and then the logged folders that hold nothing else.
  void Uninstall(View root);
  void DeleteInstalledFile(View path);
  // Whether a file could not be deleted since Uninstall() last began.
  bool IsNecessaryRebootToDelete() const { return left_file_behind_; }

 private:
  void RemoveContents(const EDescription& directory, View base);

  EFileList log_;
  std::u16string root_;
  bool left_file_behind_ = false;
};

}  // namespace pimora
