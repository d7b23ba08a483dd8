// Paths as the installer reads them. A source is a plain file, or an entry of an archive written
// "archive#folder\entry"; since "#" is also an ordinary character, the disk decides which.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pimora {

// Up to and including the last separator, and what follows that.
std::u16string_view DirectoryPart(std::u16string_view path);
std::u16string_view NamePart(std::u16string_view path);

std::u16string WithFinalSeparator(std::u16string_view directory);

// Starts with a separator or a drive letter.
bool IsRootedPath(std::u16string_view path);

// `path` as seen from the folder `base`. An empty path is the folder itself.
std::u16string ResolvePath(std::u16string_view base, std::u16string_view path);

// Whether a name from an archive stays inside the folder that it is joined to.
bool IsSafeEntryName(std::u16string_view name);

struct SourcePath {
  using FileTest = std::function<bool(std::u16string_view)>;

  // Splits at the first "#" that follows the name of a file. The parts are views of `path`.
  static SourcePath Split(std::u16string_view path, const FileTest& is_file);
  static SourcePath SplitOnDisk(std::u16string_view path);

  std::u16string_view Name() const { return NamePart(in_archive ? entry : file); }

  std::u16string_view file;
  std::u16string_view entry = {};
  bool in_archive = false;
};

}  // namespace pimora
