/*
 * Builds, measures, saves and loads the tree of directories and files that an install works from.
 * Paths go through AddDirectory(), which reuses the elements that lead towards a path and creates
 * the rest. Files go through SetFile(), which keeps one element for each name with the help of the
 * index files_. That index points into the tree, so Load() has to empty it before the tree is
 * replaced.
 */
#include "host/system/setup/file_list.h"

#include <algorithm>

#include "base/io/raw_file.h"
#include "base/io/stream_buffer.h"
#include "codec/archive/archive.h"
#include "host/system/setup/install_paths.h"
#include "platform/text/cp932.h"

namespace pimora {
namespace {

using View = std::u16string_view;

constexpr View kSetupTag = u"setup";
constexpr View kDirectoryTag = u"directory";
constexpr View kFileTag = u"file";
constexpr View kArchiveAttribute = u"archive";
constexpr View kSeparators = u"\\/";

// No entry takes less of an archive than this.
constexpr uint64_t kLeastEntrySize = 16;

// Names are compared and indexed in this form, so "Data/a.dat" equals "DATA\A.DAT". Letters beyond
// ASCII must match exactly.
char16_t FoldCharacter(char16_t character) {
  return IsPathSeparator(character) ? u'\\' : ToAsciiUpper(character);
}

std::u16string Folded(View name) {
  std::u16string folded(name);
  std::ranges::transform(folded, folded.begin(), FoldCharacter);
  return folded;
}

View WithoutLeadingSeparators(View path) {
  // A path of nothing but separators gives npos, which the minimum turns into the end of the path
  // and so into an empty result.
  return path.substr(std::min(path.find_first_not_of(kSeparators), path.size()));
}

// What is left of `path` inside `directory`; nothing when it lies elsewhere.
std::optional<View> PathInside(View directory, View path) {
  // "data" leads to "sub\x" in "data\sub\x", but not into "database", where no separator follows.
  // A path shorter than the directory fails on length.
  const View start = path.substr(0, directory.size());
  if (!std::ranges::equal(start, directory, {}, FoldCharacter, FoldCharacter)) return std::nullopt;
  const View rest = path.substr(directory.size());
  if (rest.empty()) return rest;
  // An empty directory holds only the empty path; otherwise it would claim every path that starts
  // with a separator.
  if (directory.empty() || !IsPathSeparator(rest.front())) return std::nullopt;
  return WithoutLeadingSeparators(rest);
}

// The first child that `path` leads through, which is then taken off `path`.
EDescription* StepInto(const EDescription& parent, View& path) {
  for (EDescription* child : parent.GetElements()) {
    if (!EFileList::IsDirectory(*child)) continue;
    if (const std::optional<View> rest = PathInside(EFileList::PathOf(*child), path)) {
      path = *rest;
      return child;
    }
  }
  return nullptr;
}

// The same with a new child. An archive is written level by level, so there each gets an element.
EDescription* StepIntoNew(EDescription& parent, View& path, bool in_archive) {
  // Outside an archive "a\b" becomes one element; inside it becomes "a" now and "b" on the
  // caller's next round.
  View step = in_archive ? path.substr(0, path.find_first_of(kSeparators)) : path;
  // Done while the step still has its full length, before a final separator is taken off it.
  path = WithoutLeadingSeparators(path.substr(step.size()));
  // "data\" is stored as "data", since PathInside() expects the separator to follow the stored
  // path. A lone separator is kept, as it is the whole path.
  if (step.size() > 1 && IsPathSeparator(step.back())) step.remove_suffix(1);
  EDescription* child = parent.AddElement(kDirectoryTag);
  child->SetAttrString(EFileList::kPathAttribute, step);
  return child;
}

// Adds up sources, keeping the archive open that the last one came from.
class SizeCounter {
 public:
  uint64_t Measure(const EDescription& directory) {
    uint64_t total = 0;
    for (const EDescription* child : directory.GetElements()) {
      if (EFileList::IsDirectory(*child)) total += Measure(*child);
      if (EFileList::IsFile(*child)) total += SizeOf(EFileList::PathOf(*child));
    }
    return total;
  }

 private:
  uint64_t SizeOf(View path) {
    const SourcePath source = SourcePath::SplitOnDisk(path);
    if (!source.in_archive) {
      return platform::GetFileStatus(path).value_or(platform::FileStatus()).size;
    }
    // Entries of one archive that follow each other share a single opening.
    if (source.file != archive_path_) OpenArchive(source.file);
    // For "b.arc#folder\a.dat" this enters "folder\" and then looks up "a.dat". Names inside an
    // archive are in code page 932.
    if (archive_.ChangeDirectory(platform::EncodeCp932(DirectoryPart(source.entry))).Failed()) {
      return 0;
    }
    const TOVAKFileEntry* entry =
        archive_.GetCurrentDirectory()->FindFileEntry(platform::EncodeCp932(source.Name()));
    return entry ? entry->size : 0;
  }

  void OpenArchive(View path) {
    // The archive was opened on file_, so it is closed before file_ is opened on another path.
    archive_.Close().Ignore();
    // Noted before the outcome is known, so that an archive that fails to open is not tried again
    // for each of its entries.
    archive_path_ = path;
    if (file_.Open(path, kOpenForReading).Succeeded()) archive_.Open(file_).Ignore();
  }

  std::u16string archive_path_;
  ERawFile file_;
  TOVAKArchive archive_;
};

}  // namespace

// Shared by all levels of one AddArchiveTree() call, so the entry limit holds for the whole walk
// and not for each folder.
struct EFileList::ArchiveWalk {
  TOVAKArchive& archive;
  std::optional<View> password;
  // The directories of a forged archive may share records, and so hold exponentially many entries.
  uint64_t entries_left;
  // Not cleared during the walk: one refusal at any depth makes the whole call fail, though the
  // other entries are kept.
  bool refused_entry = false;
};

bool EFileList::IsFile(const EDescription& element) {
  return element.GetTagName().view() == kFileTag;
}

bool EFileList::IsDirectory(const EDescription& element) {
  return element.GetTagName().view() == kDirectoryTag;
}

bool EFileList::IsArchive(const EDescription& directory) {
  return directory.GetAttrInteger(kArchiveAttribute) != 0;
}

EWideString EFileList::PathOf(const EDescription& element) {
  return element.GetAttrString(kPathAttribute);
}

const EDescription* EFileList::GetSetup() const { return GetElement(kSetupTag); }

EDescription& EFileList::AddDirectory(View path) {
  EDescription* directory = FindOrCreateElement(kSetupTag);
  bool in_archive = false;
  // Runs at least once, so an empty path gets an element too. With "data" present, "data\sub\x"
  // steps into it and then creates a single element "sub\x".
  do {
    EDescription* child = StepInto(*directory, path);
    directory = child ? child : StepIntoNew(*directory, path, in_archive);
    // Stays set once an archive has been passed, so everything created below it is split into
    // levels.
    in_archive |= IsArchive(*directory);
  } while (!path.empty());
  return *directory;
}

void EFileList::AddArchiveDirectory(View path, std::optional<View> password,
                                    TOVAKEncoding encoding) {
  EDescription& directory = AddDirectory(path);
  if (password) directory.SetAttrString(kPasswordAttribute, *password);
  // This mark is what makes later AddDirectory() calls create one element per level below here.
  directory.SetAttrInteger(kArchiveAttribute, 1);
  directory.SetAttrInteger(kEncodingAttribute, static_cast<int32_t>(encoding));
}

EDescription& EFileList::AddFile(View directory, View source) {
  // The disk is asked whether the source is an archive entry: "b.arc#x\a.dat" is named "a.dat" if
  // b.arc is a file.
  return SetFile(AddDirectory(directory), SourcePath::SplitOnDisk(source).Name(), source);
}

EDescription& EFileList::AddPlainFile(View directory, View path) {
  // The disk is not asked, so a "#" stays an ordinary part of the name.
  return SetFile(AddDirectory(directory), NamePart(path), path);
}

EDescription& EFileList::SetFile(EDescription& directory, View name, View path) {
  // A reference to the index slot, which is null for a new name; filling it below records the new
  // element in the index as well.
  EDescription*& file = FilesOf(directory)[Folded(name)];
  if (!file) file = directory.AddElement(kFileTag);
  file->SetAttrString(kPathAttribute, path);
  return *file;
}

EFileList::FilesByName& EFileList::FilesOf(EDescription& directory) {
  // The index of a directory is made on first use, from the files that it already holds, such as
  // those from Load(). Of two with the same name the first is kept.
  const auto [entry, is_new] = files_.try_emplace(&directory);
  if (is_new) {
    for (EDescription* loaded : directory.GetElements()) {
      if (IsFile(*loaded)) entry->second.try_emplace(Folded(NamePart(PathOf(*loaded))), loaded);
    }
  }
  return entry->second;
}

ZAMError EFileList::AddArchiveTree(View destination, View archive_path,
                                   std::optional<View> password) {
  // Comes before the archive is opened, so the destination is in the tree even when that fails.
  AddDirectory(destination);
  ERawFile file;
  TOVAKArchive archive;
  if (file.Open(archive_path, kOpenForReading).Failed() || archive.Open(file).Failed()) {
    return zamErrGeneral;
  }
  // A file of 16000 bytes may yield at most 1000 entries.
  ArchiveWalk walk{archive, password, file.GetLargeLength() / kLeastEntrySize};
  // The prefix grows with each level, so a file ends up as "b.arc#folder\a.dat", the form that
  // SourcePath splits again.
  AddArchiveLevel(walk, destination, std::u16string(archive_path) + u'#');
  return SuccessIf(!walk.refused_entry);
}

void EFileList::AddArchiveLevel(ArchiveWalk& walk, View destination, const std::u16string& prefix) {
  EDescription& directory = AddDirectory(destination);
  for (const TOVAKFileEntry& entry : walk.archive.GetCurrentDirectory()->GetEntries()) {
    const std::u16string name = platform::DecodeCp932(entry.name);
    if (walk.entries_left == 0 || !IsSafeEntryName(name)) {
      walk.refused_entry = true;
      continue;
    }
    --walk.entries_left;

    if (!entry.IsDirectory()) {
      EDescription& file = SetFile(directory, name, prefix + name);
      if (walk.password) file.SetAttrString(kPasswordAttribute, *walk.password);
      continue;
    }
    const std::u16string below = ResolvePath(destination, name);
    // Added before the descent, so that an empty folder, or one that cannot be entered, still
    // appears.
    AddDirectory(below);
    if (walk.archive.DescendDirectory(entry.name).Failed()) continue;
    AddArchiveLevel(walk, below, prefix + name + u'\\');
    // The next folder is entered by name from the current one, so the walk has to be back at this
    // level first.
    walk.archive.AscendDirectory().Ignore();
  }
}

ZAMError EFileList::AddDirectoryTree(View destination, View source) {
  EDescription& directory = AddDirectory(destination);
  bool complete = true;
  for (const platform::DirectoryEntry& entry : platform::ListDirectory(source)) {
    const std::u16string path = ResolvePath(source, entry.name);
    // "a\b" fails because its name part is "b", and "c:x" because it counts as rooted.
    // ResolvePath() would make either mean some other place.
    if (IsRootedPath(entry.name) || NamePart(entry.name) != entry.name) {
      complete = false;
    } else if (!entry.status.is_directory) {
      SetFile(directory, entry.name, path);
    } else if (!entry.is_link) {
      // Unlike &&, this makes the recursive call even after an earlier failure, so the remaining
      // folders are still added.
      complete &= AddDirectoryTree(ResolvePath(destination, entry.name), path).Succeeded();
    }
  }
  return SuccessIf(complete);
}

std::optional<uint64_t> EFileList::MeasureSize() const {
  const EDescription* setup = GetSetup();
  if (!setup) return std::nullopt;
  return SizeCounter().Measure(*setup);
}

ZAMError EFileList::Save(ZAMFileObject& file) const {
  return WriteDescription(file, 0, XMLMode::kDeclared, ZAMTextEncoding::kUTF8);
}

ZAMError EFileList::Load(ZAMFileObject& file) {
  EStreamBuffer text;
  // Read in full first, so a file that cannot be read leaves the tree and its index as they were.
  RETURN_IF_ERROR(text.ReadFromFile(file));
  // Its pointers would outlive the elements that are about to be replaced. FilesOf() builds the
  // index again when it is needed.
  files_.clear();
  return ReadDescription(text);
}

}  // namespace pimora
