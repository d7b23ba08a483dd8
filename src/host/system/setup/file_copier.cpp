/*
 * Copies a file block by block on a thread of its own while other threads read the progress under
 * the lock. Copy() sets the progress for the new file and posts Run(), which copies, calls both
 * finishers, and then publishes the outcome and sets the finished event. Start() has to come
 * first, since Copy() posts to the thread's queue.
 */
#include "host/system/setup/file_copier.h"

#include <algorithm>
#include <memory>

namespace pimora {
namespace {

// Progress moves, and a cancel is seen, from one block to the next.
constexpr size_t kBlockSize = 65536;

constexpr std::u16string_view kCopying = u"ファイルをコピーしています";
constexpr ZAMError kCancelled = u"キャンセルしました。";
constexpr ZAMError kReadFailed = u"ファイルの読み込みに失敗しました。";
constexpr ZAMError kWriteFailed = u"ファイルの書き出しに失敗しました。";
constexpr ZAMError kChecksumMismatch = u"ファイルのチェックサムが一致しません。";

}  // namespace

ZAMError FileCopier::Start() { return SuccessIf(thread_.BeginThread().Succeeded()); }

void FileCopier::Stop() {
  if (!IsStarted()) return;
  // Set before the wait, so that a running copy ends at its next block. It is cleared only once
  // the thread is gone; otherwise the first copy after a restart would be cancelled at once.
  cancelled_ = true;
  thread_.PostQuit();
  thread_.WaitForExit().Ignore();
  thread_.Close();
  cancelled_ = false;
}

void FileCopier::Copy(Job job) {
  const uint64_t length = job.source->GetLargeLength();
  {
    const std::scoped_lock lock(mutex_);
    progress_.file_length = length;
    progress_.file_copied = 0;
    progress_.status = zamErrPending;
    progress_.message = kCopying;
  }
  // Must come before the post: a short job could otherwise finish first, and the reset would then
  // wipe out its event and leave the copier busy for ever.
  finished_.Reset();
  thread_.GetMessageQueue()->Post([this, job = std::move(job), length] { Run(job, length); });
}

void FileCopier::Run(const Job& job, uint64_t length) {
  ZAMError outcome = CopyBlocks(job, length);
  const bool source_sound = job.finish_source();
  // The finisher stands on the left of && so that it runs even after a failed copy. Its own
  // failure is reported only if nothing failed earlier.
  if (!job.finish_destination(outcome.Succeeded() && source_sound) && outcome.Succeeded()) {
    outcome = kWriteFailed;
  }
  if (!source_sound && outcome.Succeeded()) outcome = kChecksumMismatch;

  // Whoever sees the new status must also find the copier free.
  const std::scoped_lock lock(mutex_);
  SetOutcome(outcome);
  finished_.Set();
}

ZAMError FileCopier::CopyBlocks(const Job& job, uint64_t length) {
  const auto block = std::make_unique_for_overwrite<std::byte[]>(kBlockSize);
  // 150000 bytes go as two blocks of 65536 and one of 18928. An empty file skips the loop and
  // succeeds.
  for (uint64_t remaining = length; remaining > 0;) {
    if (cancelled_) return kCancelled;
    const size_t wanted = std::min<uint64_t>(remaining, kBlockSize);
    const size_t read = job.source->ReadFully(block.get(), wanted);
    const size_t written = read > 0 ? job.destination->Write(block.get(), read) : 0;
    {
      const std::scoped_lock lock(mutex_);
      progress_.file_copied += written;
      progress_.total_copied += written;
    }
    // Tested before the write, because a short read makes the write short as well and would be
    // reported as a write failure.
    if (read < wanted) return kReadFailed;
    if (written < wanted) return kWriteFailed;
    remaining -= wanted;
  }
  return zamErrSuccess;
}

// The caller holds the lock.
void FileCopier::SetOutcome(ZAMError outcome) {
  // Every failure becomes the same status; only the message tells a cancel from a read or write
  // error.
  progress_.status = outcome.Failed() ? zamErrAborted : zamErrSuccess;
  progress_.message = outcome.Failed() ? outcome.Text() : u"";
}

CopyProgress FileCopier::GetProgress() const {
  const std::scoped_lock lock(mutex_);
  return progress_;
}

void FileCopier::SetTotalSize(uint64_t size) {
  const std::scoped_lock lock(mutex_);
  progress_.total_size = size;
}

void FileCopier::SetMessage(std::u16string message) {
  const std::scoped_lock lock(mutex_);
  progress_.message = std::move(message);
}

void FileCopier::ReportWriteFailure() {
  // Sets the status and message of a failed write, leaving the counts and the finished event
  // alone.
  const std::scoped_lock lock(mutex_);
  SetOutcome(kWriteFailed);
}

}  // namespace pimora
