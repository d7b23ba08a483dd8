// How a script's file name becomes a file.

#include "net/ftp/ftp_file.h"
#include "net/internet/internet_file.h"
#include "platform/text/cp932.h"
#include "platform/text/unicode.h"
#include "script/vm/environment/search_entry.h"

namespace pimora {
namespace {

constexpr std::u16string_view kSeparators = u"\\/";

// Whether a relative name passes through the parent of the directory it starts in.
bool ClimbsOut(std::u16string_view name) {
  // Counts how deep the name has got below its start. "a/../b" goes 1, 0, 1 and stays inside;
  // "a/../../b" reaches -1, which ends the loop at once, so that the "b" cannot make up for it.
  int depth = 0;
  for (size_t start = 0; start <= name.size() && depth >= 0;) {
    const size_t end = std::min(name.find_first_of(kSeparators, start), name.size());
    const std::u16string_view component = name.substr(start, end - start);
    if (component == u"..") {
      --depth;
    } else if (!component.empty() && component != u".") {
      ++depth;
    }
    start = end + 1;
  }
  return depth < 0;
}

// "C:\dir\a.sav" and "C:a.sav" both become "a.sav", while the relative "dir\a.sav" is left whole.
std::u16string_view WithoutAbsolutePart(std::u16string_view name) {
  return IsAbsoluteName(name) ? name.substr(name.find_last_of(u"\\/:") + 1) : name;
}

std::unique_ptr<ZAMFileObject> OpenFtpFile(std::u16string_view url) {
  constexpr uint32_t kTimeoutMilliseconds = 10'000;
  auto file = std::make_unique<ESyncFtpFile>();
  const ZAMError error = file->Open(platform::EncodeCp932(url), {}, kTimeoutMilliseconds);
  return error.Succeeded() ? std::move(file) : nullptr;
}

}  // namespace

void RTMEnvironment::SetSaveDirectory(View path, bool accepts_other_directories) {
  // Both change under one lock, so that ResolveSavePath never joins a new directory under the old
  // permission.
  std::scoped_lock lock(mutex_);
  save_directory_ = path;
  accepts_other_directories_ = accepts_other_directories;
}

std::u16string RTMEnvironment::GetSaveDirectory() const {
  // Returns a copy, since another thread may replace the text once the lock is released.
  std::scoped_lock lock(mutex_);
  return save_directory_;
}

void RTMEnvironment::SetAcceptsOtherDirectories(bool accepts) {
  std::scoped_lock lock(mutex_);
  accepts_other_directories_ = accepts;
}

bool RTMEnvironment::AcceptsOtherDirectories() const {
  std::scoped_lock lock(mutex_);
  return accepts_other_directories_;
}

void RTMEnvironment::AddSearchDirectory(View path) {
  std::scoped_lock lock(mutex_);
  search_list_.push_back(ESearchEntry::ForDirectory(ExpandPath(path)));
}

ZAMError RTMEnvironment::AddArchive(View path, std::string_view key) {
  std::u16string expanded = ExpandPath(path);
  std::scoped_lock lock(mutex_);
  // Compared after expansion. An archive already listed counts as success even if it is not open,
  // and it keeps its first key.
  for (const auto& entry : search_list_) {
    if (entry->IsArchiveAt(expanded)) return zamErrSuccess;
  }
  search_list_.push_back(ESearchEntry::ForArchive(std::move(expanded), key));
  // The entry is listed before it is opened, which is what lets a later lookup try again.
  return SuccessIf(search_list_.back()->OpenArchive());
}

std::unique_ptr<ZAMFileObject> RTMEnvironment::OpenFile(View name, ZAMFileOpenFlags mode) {
  // Creating empties a file, so it is confined like writing even without the write bit.
  if (mode & (kFileWrite | kFileCreate)) {
    const std::optional<std::u16string> path = ResolveSavePath(name);
    if (!path) return nullptr;
    if (mode & kFileCreate) CreateDirectories(*path);
    return OpenRawFile(*path, mode);
  }

  // These tests come before the search list, which would take a URL for a file name. They match
  // lower-case prefixes only.
  if (name.starts_with(u"http://") || name.starts_with(u"https://")) return OpenURL(name);
  if (name.starts_with(u"ftp://")) return OpenFtpFile(name);

  for (ESearchEntry* entry : GetSearchList()) {
    if (std::unique_ptr<ZAMFileObject> file = entry->OpenFile(name, mode)) return file;
  }
  // Tried last, so a file in the search list hides a saved one of the same name.
  return OpenRawFile(JoinSaveDirectory(name), mode);
}

std::unique_ptr<EInternetHttpFile> RTMEnvironment::OpenURL(
    View url, std::unique_ptr<ZAMFileObject> destination, std::function<bool()> gives_up) {
  auto file = std::make_unique<EInternetHttpFile>();
  const ZAMError error =
      file->OpenURL(CreateInternetSession(), platform::ToUtf8(url), std::move(destination),
                    "User-Agent: VendralScript", gives_up);
  return error.Succeeded() || error == zamErrPending ? std::move(file) : nullptr;
}

// A session that fails to open makes every download fail.
EInternetSession& RTMEnvironment::CreateInternetSession() {
  std::scoped_lock lock(mutex_);
  // Made at the first download and kept until Reset. The spill files stay with the save directory
  // of that moment, even if another is set later.
  if (!internet_session_) {
    const std::u16string spill_prefix = JoinSaveDirectory(u"temp");
    // "temp" is the start of a file name, so only the directory before it is made.
    CreateDirectories(spill_prefix);
    internet_session_ = std::make_unique<EInternetSession>();
    internet_session_->Open().Ignore();
    internet_session_->SetSpillFile(spill_prefix, EInternetSession::kDefaultSpillThreshold);
  }
  return *internet_session_;
}

std::optional<std::u16string> RTMEnvironment::ResolveSavePath(View name) const {
  // One lock covers the check and the join, so the permission cannot change in between.
  // JoinSaveDirectory locks again, which needs the recursive mutex.
  std::scoped_lock lock(mutex_);
  // The check sees the name as it will be joined: "C:\x\.." shrinks to "..", which is still
  // refused.
  if (!accepts_other_directories_ && ClimbsOut(WithoutAbsolutePart(name))) return std::nullopt;
  return JoinSaveDirectory(name);
}

void RTMEnvironment::CreateDirectories(View file_path) {
  // What follows the last separator is taken for the file: "a\b\c.sav" makes "a\b", and a bare
  // name makes nothing.
  const size_t last_separator = file_path.find_last_of(kSeparators);
  if (last_separator != View::npos) platform::MakeDirectories(file_path.substr(0, last_separator));
}

// A copy, so that decoding a large entry does not hold up threads that want other files.
std::vector<RTMEnvironment::ESearchEntry*> RTMEnvironment::GetSearchList() const {
  std::scoped_lock lock(mutex_);
  std::vector<ESearchEntry*> entries;
  // The pointers outlast the lock because entries are only ever appended until Reset clears the
  // list.
  for (const auto& entry : search_list_) entries.push_back(entry.get());
  return entries;
}

std::u16string RTMEnvironment::JoinSaveDirectory(View name) const {
  std::scoped_lock lock(mutex_);
  if (!accepts_other_directories_) name = WithoutAbsolutePart(name);
  return std::u16string(EWideString::CombinePath(save_directory_, name));
}

}  // namespace pimora
