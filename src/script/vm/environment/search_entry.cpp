/*
 * Finds a name in one place of the search list, a directory or an archive; having an `archive_`
 * tells which. A directory joins its path to a relative name, while an archive is opened when
 * needed and then kept open. Selecting an archive's entry changes the archive itself, so
 * selecting, duplicating and closing happen under its lock.
 */
#include "script/vm/environment/search_entry.h"

#include <algorithm>

#include "platform/text/cp932.h"

namespace pimora {

bool IsAbsoluteName(std::u16string_view name) {
  return (!name.empty() && IsPathSeparator(name.front())) || name.find(u':') != name.npos;
}

auto RTMEnvironment::ESearchEntry::ForDirectory(std::u16string path)
    -> std::unique_ptr<ESearchEntry> {
  auto entry = std::make_unique<ESearchEntry>();
  entry->path_ = std::move(path);
  return entry;
}

auto RTMEnvironment::ESearchEntry::ForArchive(std::u16string path, std::string_view key)
    -> std::unique_ptr<ESearchEntry> {
  auto entry = ForDirectory(std::move(path));
  entry->key_ = key;
  entry->archive_ = std::make_unique<TOVAKArchive>();
  return entry;
}

bool RTMEnvironment::ESearchEntry::OpenArchive() {
  std::scoped_lock lock(*archive_);
  if (file_.IsOpen()) return true;
  if (file_.Open(path_, kOpenForReading).Failed()) return false;
  if (archive_->Open(file_).Succeeded()) return true;
  // Both are closed again, because an open `file_` is the sign that the archive is ready, and the
  // next call must retry.
  archive_->Close().Ignore();
  file_.Close();
  return false;
}

std::unique_ptr<ZAMFileObject> RTMEnvironment::ESearchEntry::OpenFile(View name,
                                                                      ZAMFileOpenFlags mode) {
  if (archive_) return OpenArchiveEntry(name);
  if (name.empty() || IsAbsoluteName(name)) return OpenRawFile(name, mode);
  return OpenRawFile(EWideString::CombinePath(path_, name), mode);
}

std::unique_ptr<ZAMFileObject> RTMEnvironment::ESearchEntry::OpenArchiveEntry(View name) {
  // A name that finds a loose file must still find it once the game is packed.
  std::u16string path(name);
  std::ranges::replace(path, u'/', u'\\');

  // OpenArchive takes this lock again, so it must allow nesting.
  std::scoped_lock lock(*archive_);
  if (!OpenArchive() || archive_->OpenFileByPath(platform::EncodeCp932(path), key_).Failed()) {
    return nullptr;
  }
  std::unique_ptr<ZAMFileObject> file = archive_->Duplicate();
  if (archive_->CloseFile().Failed() || !file) return nullptr;
  file->SetParent(archive_.get());
  return file;
}

}  // namespace pimora
