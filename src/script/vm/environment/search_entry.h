// One place in which the environment looks for files: a directory, or an archive.
#pragma once

#include "base/io/raw_file.h"
#include "codec/archive/archive.h"
#include "script/vm/environment/environment.h"

namespace pimora {

class RTMEnvironment::ESearchEntry {
 public:
  static std::unique_ptr<ESearchEntry> ForDirectory(std::u16string path);
  static std::unique_ptr<ESearchEntry> ForArchive(std::u16string path, std::string_view key);

  bool IsArchiveAt(View path) const { return archive_ && EqualsNoCase(path_, path); }

  // True at once when the archive is already open.
  bool OpenArchive();

  std::unique_ptr<ZAMFileObject> OpenFile(View name, ZAMFileOpenFlags mode);

 private:
  std::unique_ptr<ZAMFileObject> OpenArchiveEntry(View name);

  std::u16string path_;
  std::string key_;
  ERawFile file_;

  // It has a single open entry, so its lock is held from opening one until closing it.
  std::unique_ptr<TOVAKArchive> archive_;
};

// Whether a name starts at a root or names a drive.
bool IsAbsoluteName(std::u16string_view name);

}  // namespace pimora
