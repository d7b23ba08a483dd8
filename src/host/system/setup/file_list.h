// The installer's document. One instance says what to install and another what has been installed:
//
//   <setup>
//     <directory path="data">            relative to the enclosing directory, unless rooted
//       <file path="disc/a.dat"/>        a source; in the log, the installed file
//       <directory path="b.arc" archive="1" encoding_type="..." password="...">
//
// Elements with other tags are kept and ignored. Elements are never removed, except by Load(), so a
// walk may go on while more is added.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "base/xml/description.h"
#include "codec/archive/archive_directory.h"

namespace pimora {

class EFileList : public EDescription {
  ZAM_CLASS(EFileList, EDescription);

  static constexpr View kPathAttribute = u"path";
  static constexpr View kPasswordAttribute = u"password";
  static constexpr View kEncodingAttribute = u"encoding_type";

  static bool IsFile(const EDescription& element);
  static bool IsDirectory(const EDescription& element);
  static bool IsArchive(const EDescription& directory);
  static EWideString PathOf(const EDescription& element);

  EFileList() = default;
  EFileList(const EFileList&) = delete;

  // Null until something has been added.
  const EDescription* GetSetup() const;

  // Finds the element, or creates it below the deepest directory that leads to it.
  EDescription& AddDirectory(View path);
  void AddArchiveDirectory(View path, std::optional<View> password, TOVAKEncoding encoding);

  // A directory holds one file of a name: adding it again redirects it to the newer source.
  EDescription& AddFile(View directory, View source);
  // The same for a file that is known to be no archive entry.
  EDescription& AddPlainFile(View directory, View path);

  // Also fails, after adding the rest, when an entry's name would lead out of `destination`.
  ZAMError AddArchiveTree(View destination, View archive_path, std::optional<View> password);
  // Links to folders are not followed. Fails, after adding the rest, for a name that no engine path
  // can say: one with a backslash, or that starts like a drive.
  ZAMError AddDirectoryTree(View destination, View source);

  // Of all sources, the missing ones counting 0. Nothing when nothing has been added.
  std::optional<uint64_t> MeasureSize() const;

  ZAMError Save(ZAMFileObject& file) const;
  ZAMError Load(ZAMFileObject& file);

 private:
  struct ArchiveWalk;
  using FilesByName = std::unordered_map<std::u16string, EDescription*>;

  EDescription& SetFile(EDescription& directory, View name, View path);
  FilesByName& FilesOf(EDescription& directory);
  void AddArchiveLevel(ArchiveWalk& walk, View destination, const std::u16string& prefix);

  // Keeps adding many files to one directory linear.
  std::unordered_map<const EDescription*, FilesByName> files_;
};

}  // namespace pimora
