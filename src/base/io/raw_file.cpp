#include "base/io/raw_file.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "base/text/wide_string.h"
#include "platform/files/path.h"
#include "platform/text/cp932.h"

namespace pimora {

namespace {

// Drafts opened before the last AbandonPendingReplacements() are given up when they finish.
std::atomic<uint64_t> replacement_generation = 0;

}  // namespace

// The new file, until it is complete. The copies of the file that writes it are counted, and the
// last of them to close keeps it, unless a write failed or the run gave it up meanwhile. One that
// nobody finishes is discarded with its ReplacementFile.
struct ERawFile::Draft {
  platform::ReplacementFile file;
  std::atomic<bool> write_failed = false;
  const uint64_t generation = replacement_generation;
  std::mutex copies_lock;
  int open_copies = 1;  // Guarded by copies_lock.

  void AddCopy() {
    std::scoped_lock lock(copies_lock);
    ++open_copies;
  }

  // True unless this was the last open copy and its draft could not be kept.
  bool CloseCopy() {
    std::scoped_lock lock(copies_lock);
    return --open_copies > 0 || Finish();
  }

  // Under copies_lock. Called again after the draft has taken the old file's place, it tells
  // whether everything written since has been kept too.
  bool Finish() {
    if (!finished) {
      finished = true;
      kept = !write_failed && generation == replacement_generation && file.Commit();
      if (!kept) file.Discard();
    }
    return kept && !write_failed;
  }

 private:
  bool finished = false;  // These two are guarded by copies_lock.
  bool kept = false;
};

void AbandonPendingReplacements() { ++replacement_generation; }

ZAMError ERawFile::Open(std::u16string_view path, ZAMFileOpenFlags mode) {
  std::scoped_lock lock(*this);
  std::u16string full_path = platform::GetFullPath(path);
  const bool replaces = (mode & kFileCreate) && (mode & kFileWrite);
  const platform::FileAccess access = {.read = (mode & kFileRead) != 0,
                                       .write = (mode & kFileWrite) != 0,
                                       .replace = (mode & kFileCreate) != 0};
  const bool creates = replaces && platform::IsMissing(path);
  std::shared_ptr<Draft> draft;
  platform::File handle =
      replaces ? Replace(path, mode, draft) : platform::File::Open(path, access);
  RETURN_IF_ERROR(OpenHandle(std::move(handle), mode));
  path_ = std::move(full_path);
  draft_ = std::move(draft);
  created_ = creates && !draft_;
  return zamErrSuccess;
}

platform::File ERawFile::Replace(std::u16string_view path, ZAMFileOpenFlags mode,
                                 std::shared_ptr<Draft>& draft) {
  auto replacement = std::make_shared<Draft>();
  replacement->file = platform::ReplacementFile::Open(path, std::nullopt, (mode & kFileRead) != 0,
                                                      (mode & kFileNamedWhenFinished) != 0);
  platform::File handle = replacement->file.Duplicate();
  if (!handle.IsOpen()) replacement->write_failed = true;  // An empty draft must not be kept.
  // A file written in place needs no more than the handle.
  if (replacement->file.KeepsOldFile()) draft = std::move(replacement);
  return handle;
}

ZAMError ERawFile::Open(std::string_view path, ZAMFileOpenFlags mode) {
  return Open(platform::DecodeCp932(path), mode);
}

ZAMError ERawFile::OpenHandle(platform::File handle, ZAMFileOpenFlags mode) {
  std::scoped_lock lock(*this);
  Close();
  handle_ = std::move(handle);
  path_.clear();
  mode_ = IsOpen() ? mode : 0;
  return SuccessIf(IsOpen());
}

bool ERawFile::Close() {
  std::scoped_lock lock(*this);
  mode_ = 0;
  bool kept = handle_.Close();
  if (!draft_) return kept;
  if (!kept) draft_->write_failed = true;
  kept = draft_->CloseCopy() && kept;
  draft_.reset();
  return kept;
}

bool ERawFile::FinishReplacing() {
  std::scoped_lock lock(*this);
  created_ = false;
  if (!draft_) return true;
  std::scoped_lock copies_lock(draft_->copies_lock);
  return draft_->Finish();
}

void ERawFile::AbandonReplacing() {
  std::scoped_lock lock(*this);
  if (draft_) draft_->write_failed = true;
}

void ERawFile::AbandonWriting() {
  std::scoped_lock lock(*this);
  AbandonReplacing();
  if (std::exchange(created_, false)) platform::RemoveFile(path_);
}

std::u16string_view ERawFile::GetFileName() const {
  return std::u16string_view(path_).substr(path_.rfind(u'/') + 1);
}

ZAMError ERawFile::GetFileTime(platform::CalendarTime* created, platform::CalendarTime* accessed,
                               platform::CalendarTime* modified) {
  std::scoped_lock lock(*this);
  const std::optional<platform::FileStatus> status = handle_.GetStatus();
  if (!status) return zamErrGeneral;
  if (created) *created = platform::ToCalendarTime(status->created);
  if (accessed) *accessed = platform::ToCalendarTime(status->accessed);
  if (modified) *modified = platform::ToCalendarTime(status->modified);
  return zamErrSuccess;
}

ZAMError ERawFile::SetFileTime(const platform::CalendarTime*,
                               const platform::CalendarTime* accessed,
                               const platform::CalendarTime* modified) {
  const auto access_time = accessed ? platform::ToFileTime(*accessed) : std::nullopt;
  const auto change_time = modified ? platform::ToFileTime(*modified) : std::nullopt;
  if ((accessed && !access_time) || (modified && !change_time)) return zamErrGeneral;
  std::scoped_lock lock(*this);
  return SuccessIf(handle_.SetTimes(access_time, change_time));
}

// The new file is opened outside this one's lock, so that no two file locks are ever held at once.
std::unique_ptr<ZAMFileObject> ERawFile::Duplicate() {
  std::unique_lock lock(*this);
  platform::File handle = handle_.Duplicate();
  std::u16string path = path_;
  const ZAMFileOpenFlags mode = mode_;
  std::shared_ptr<Draft> draft = draft_;
  if (draft) draft->AddCopy();  // Before this file may close, which would keep the draft too soon.
  lock.unlock();

  auto duplicate = std::make_unique<ERawFile>();
  if (duplicate->OpenHandle(std::move(handle), mode).Failed()) {
    if (draft) draft->CloseCopy();
    return nullptr;
  }
  duplicate->path_ = std::move(path);
  duplicate->draft_ = std::move(draft);
  return duplicate;
}

size_t ERawFile::Read(void* buffer, size_t size) {
  std::scoped_lock lock(*this);
  return handle_.Read(buffer, size);
}

size_t ERawFile::Write(const void* buffer, size_t size) {
  std::scoped_lock lock(*this);
  const size_t count = handle_.Write(buffer, size);
  if (count < size && draft_) draft_->write_failed = true;
  return count;
}

uint64_t ERawFile::GetLargeLength() {
  std::scoped_lock lock(*this);
  return handle_.GetLength();
}

uint64_t ERawFile::GetLargePosition() {
  std::scoped_lock lock(*this);
  return handle_.GetPosition();
}

uint64_t ERawFile::LargeSeek(int64_t offset, SeekOrigin origin) {
  std::scoped_lock lock(*this);
  const uint64_t length = origin == SeekOrigin::kEnd ? handle_.GetLength() : 0;
  const uint64_t base = ResolveSeek(0, origin, handle_.GetPosition(), length);
  if (offset < -static_cast<int64_t>(base)) return 0;
  const uint64_t target = ResolveSeek(offset, SeekOrigin::kCurrent, base, length);
  return handle_.SetPosition(target) ? target : 0;
}

ZAMError ERawFile::SetEndOfFile() {
  std::scoped_lock lock(*this);
  return SuccessIf(handle_.TruncateAtPosition());
}

std::unique_ptr<ZAMFileObject> ERawFile::OpenRelatedFile(std::u16string_view name,
                                                         ZAMFileOpenFlags mode) {
  const EWideString directory(std::u16string_view(path_).substr(0, path_.rfind(u'/') + 1));
  return OpenRawFile(directory.CombinePath(name), mode);
}

std::unique_ptr<ERawFile> OpenRawFile(std::u16string_view path, ZAMFileOpenFlags mode) {
  auto file = std::make_unique<ERawFile>();
  return file->Open(path, mode).Succeeded() ? std::move(file) : nullptr;
}

}  // namespace pimora
