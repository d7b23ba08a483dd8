/*
 * Splits and joins path strings, taking both slashes as separators and adding a backslash where
 * one is missing. Only SplitOnDisk() looks at the disk; the views returned last as long as the
 * caller's path.
 */
#include "host/system/setup/install_paths.h"

#include "base/text/characters.h"
#include "platform/files/files.h"

namespace pimora {

using View = std::u16string_view;

// Without a separator npos + 1 wraps to 0, which gives an empty directory part and leaves the
// whole path as the name.
View DirectoryPart(View path) { return path.substr(0, path.find_last_of(u"\\/") + 1); }

View NamePart(View path) { return path.substr(DirectoryPart(path).size()); }

std::u16string WithFinalSeparator(View directory) {
  std::u16string path(directory);
  if (path.empty() || !IsPathSeparator(path.back())) path += u'\\';
  return path;
}

bool IsRootedPath(View path) {
  return !path.empty() && (IsPathSeparator(path.front()) || path.substr(1).starts_with(u':'));
}

std::u16string ResolvePath(View base, View path) {
  if (path.empty()) return std::u16string(base);
  if (base.empty() || IsRootedPath(path)) return std::u16string(path);
  return WithFinalSeparator(base).append(path);
}

bool IsSafeEntryName(View name) {
  using namespace std::string_view_literals;
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"\\/:\0"sv) == View::npos;
}

SourcePath SourcePath::Split(View path, const FileTest& is_file) {
  // For "a#1\b.arc#x.dat" the test is made on "a" and, if that is no file, on "a#1\b.arc", leaving
  // the entry "x.dat".
  for (size_t mark = path.find(u'#'); mark != View::npos; mark = path.find(u'#', mark + 1)) {
    const View archive = path.substr(0, mark);
    if (is_file(archive)) return {archive, path.substr(mark + 1), true};
  }
  return {path};
}

SourcePath SourcePath::SplitOnDisk(View path) {
  return Split(path, [](View candidate) {
    const std::optional<platform::FileStatus> status = platform::GetFileStatus(candidate);
    // A folder is turned down so that a "#" in a folder's name does not split the path.
    return status && !status->is_directory;
  });
}

}  // namespace pimora
