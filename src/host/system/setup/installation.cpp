/*
 * Creates folders and shortcuts, records them in the log, and undoes an install by walking that
 * log. Relative paths are logged as they are and joined to the root given to Uninstall(), whereas
 * full paths ignore it. Files are deleted before the folders around them, and the system's
 * standard folders are spared.
 */
#include "host/system/setup/installation.h"

#include <algorithm>

#include "host/system/setup/install_paths.h"
#include "platform/files/files.h"
#include "platform/files/folders.h"
#include "platform/files/path.h"
#include "platform/process/launcher.h"

namespace pimora {
namespace {

using View = std::u16string_view;

// A path that this system cannot express stays as it is.
std::u16string RealPath(View path) {
  std::u16string full = platform::GetFullPath(path);
  return full.empty() ? std::u16string(path) : full;
}

bool IsStandardFolder(View path) {
  using enum platform::StandardFolder;
  const auto status = platform::GetFileStatus(path);
  const std::u16string real_path = RealPath(WithFinalSeparator(path));
  const auto is_it = [&](platform::StandardFolder folder) {
    const std::u16string standard = platform::StandardFolderPath(folder);
    // A missing folder can only be compared by its path. One that exists is compared by identity,
    // so another spelling or a link to it matches too.
    if (!status) return RealPath(WithFinalSeparator(standard)) == real_path;
    const auto standard_status = platform::GetFileStatus(standard);
    return standard_status && standard_status->IsSameFile(*status);
  };
  constexpr platform::StandardFolder kFolders[] = {
      kHome,       kDesktop,        kPrograms,  kApplicationData,
      kEngineData, kEngineSettings, kTemporary, kRuntime};
  return std::ranges::any_of(kFolders, is_it);
}

}  // namespace

void Installation::SetRoot(View root) { root_ = WithFinalSeparator(root); }

void Installation::CreateDirectoryPath(View path) {
  if (path.empty() || !platform::IsMissing(path)) return;
  const std::u16string full = platform::GetFullPath(WithFinalSeparator(path));
  // For "/a/b/" this tries "/a" and then "/a/b"; the final separator added above is what brings in
  // the last folder. Only folders made here are logged by this loop, each parent before its child.
  for (size_t end = full.find(u'/', 1); end != View::npos; end = full.find(u'/', end + 1)) {
    const View folder = View(full).substr(0, end);
    if (platform::IsMissing(folder) && platform::MakeDirectory(folder)) log_.AddDirectory(folder);
  }
}

void Installation::AddDirectory(View path) {
  CreateDirectoryPath(path);
  log_.AddDirectory(RealPath(path));
}

void Installation::InstallCreateDirectory(View path) {
  // ResolvePath() would turn an empty path into the root, so it is passed on empty and no folder
  // is created for it.
  AddDirectory(path.empty() ? std::u16string() : ResolvePath(root_, path));
}

void Installation::AddInstallFileLog(View path) {
  const std::u16string logged = IsRootedPath(path) ? RealPath(path) : std::u16string(path);
  const View name = NamePart(logged);
  // A last part such as "c:x" would count as rooted when the log is read back and lose its folder,
  // so the full path is stored instead.
  log_.AddPlainFile(DirectoryPart(logged), IsRootedPath(name) ? View(logged) : name);
}

ZAMError Installation::InstallCreateShortcutFile(View folder, View name, View target,
                                                 View arguments) {
  // Scripts count on these being there, but a new account has neither a desktop nor a menu folder.
  if (IsStandardFolder(folder)) platform::MakeDirectories(folder);

  const std::u16string path =
      RealPath(WithFinalSeparator(folder).append(name).append(platform::kShortcutExtension));
  const bool saved = platform::WriteShortcut(path, {NamePart(name), target, arguments});
  // Logged even if the shortcut could not be written; if there is no file, the uninstall does not
  // count it as left behind.
  log_.AddPlainFile(DirectoryPart(path), path);
  return SuccessIf(saved);
}

void Installation::Uninstall(View root) {
  SetRoot(root);
  left_file_behind_ = false;
  if (const EDescription* setup = log_.GetSetup()) {
    RemoveContents(*setup, ResolvePath(root_, EFileList::PathOf(*setup)));
  }
}

void Installation::RemoveContents(const EDescription& directory, View base) {
  for (const EDescription* child : directory.GetElements()) {
    // A rooted path in the log replaces the base, so the walk can leave the root for places such
    // as the desktop.
    const std::u16string path = ResolvePath(base, EFileList::PathOf(*child));
    if (EFileList::IsFile(*child)) {
      DeleteInstalledFile(path);
    } else if (EFileList::IsDirectory(*child)) {
      // The contents go first, since only an empty folder is removed afterwards.
      RemoveContents(*child, path);
      if (IsStandardFolder(path)) continue;
      // An install that was killed may have left a draft of a file here.
      platform::RemoveAbandonedDrafts(path);
      platform::RemoveEmptyDirectory(path);
    }
  }
}

void Installation::DeleteInstalledFile(View path) {
  // A file that is already gone is no failure; only one that resists deletion sets the flag.
  if (!platform::RemoveFile(path) && !platform::IsMissing(path)) left_file_behind_ = true;
}

}  // namespace pimora
