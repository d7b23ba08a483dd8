/*
 * Passes bytes from a producer to its readers in pages. Write fills the newest page, offers each
 * full one to Spill and wakes the waiters on progress_, where reads and seeks sleep until enough
 * has come or EndStream sets ended_. BytesAt finds the bytes for a position in the pages still in
 * memory, or else in the spill file through a cache of one page. All readers share one position_,
 * which never passes written_. Spill and BytesAt rely on the caller holding mutex_.
 */
#include "base/io/sync_stream_file.h"

#include <algorithm>
#include <chrono>

#include "base/io/memory_file.h"
#include "platform/threads/wait.h"

namespace pimora {

void ESyncStreamFile::BeginStream(std::optional<uint64_t> expected_length, ZAMFileObject* spill) {
  std::scoped_lock lock(mutex_);
  unspilled_pages_.clear();
  // A page cached from an earlier stream would otherwise pass for the page of the same index in
  // this one.
  reader_page_index_.reset();
  spill_ = spill;
  expected_length_ = expected_length;
  position_ = 0;
  written_ = 0;
  ended_ = false;
  spill_failed_ = false;
  mode_ = kCreateForUpdate;
}

void ESyncStreamFile::EndStream() {
  std::scoped_lock lock(mutex_);
  // Full pages were offered by Write, so only a partial last one is left: at 40000 bytes that is
  // page 2, with 7232 bytes. It also stays in memory, because BytesAt reads only whole pages back.
  // A second call spills nothing.
  if (!ended_ && written_ % kPageSize != 0) Spill(written_ / kPageSize);
  ended_ = true;
  // From here on lengths, seeks and waits go by what really came, even if more was announced.
  expected_length_ = written_;
  mode_ = kFileRead;
  progress_.notify_all();
}

bool ESyncStreamFile::HasEnded() {
  std::scoped_lock lock(mutex_);
  return ended_;
}

uint64_t ESyncStreamFile::GetWrittenLength() {
  std::scoped_lock lock(mutex_);
  return written_;
}

bool ESyncStreamFile::HasSpillFailed() {
  std::scoped_lock lock(mutex_);
  return spill_failed_;
}

size_t ESyncStreamFile::ReadWithTimeout(void* buffer, size_t size, bool no_wait,
                                        int32_t timeout_milliseconds) {
  // Fixed once, so the time-out covers the whole read and does not start anew with each page.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_milliseconds);
  const auto can_go_on = [this] { return position_ < written_ || ended_; };

  std::unique_lock lock(mutex_);
  size_t total = 0;
  while (total < size) {
    if (!no_wait && timeout_milliseconds < 0) progress_.wait(lock, can_go_on);
    if (!no_wait && timeout_milliseconds >= 0) progress_.wait_until(lock, deadline, can_go_on);

    // The view points into a page that Write may erase or another read may replace, so it is
    // copied before the lock is let go. It is empty after a time-out, at the end of the stream or
    // for a lost page, and each of these ends the read with what it has.
    const std::span<const uint8_t> bytes = BytesAt(position_);
    if (bytes.empty()) break;
    const size_t count = std::min(bytes.size(), size - total);
    std::copy_n(bytes.data(), count, static_cast<uint8_t*>(buffer) + total);
    position_ += count;
    total += count;
  }
  return total;
}

// As far as the bytes that the stream announces: a read of more ends with them.
bool ESyncStreamFile::WaitUntilReadable(size_t size, uint32_t milliseconds) {
  const auto is_readable = [this, size] {
    uint64_t wanted = position_ + size;
    if (expected_length_) wanted = std::min(wanted, *expected_length_);
    return ended_ || written_ >= wanted;
  };
  std::unique_lock lock(mutex_);
  // Passed on as a number, this value would be a time-out like any other.
  if (milliseconds == platform::kInfinite) {
    progress_.wait(lock, is_readable);
    return true;
  }
  return progress_.wait_for(lock, std::chrono::milliseconds(milliseconds), is_readable);
}

std::unique_ptr<ZAMFileObject> ESyncStreamFile::Duplicate() {
  std::scoped_lock lock(mutex_);
  auto copy = std::make_unique<EMemoryFile>();
  copy->Create(written_);
  for (uint64_t position = 0; position < written_; position += kPageSize) {
    // Does not wait, and may replace the reader's cached page. One page that cannot be read back
    // makes the whole duplicate fail.
    const std::span<const uint8_t> bytes = BytesAt(position);
    if (bytes.empty() || !copy->WriteExactly(bytes.data(), bytes.size())) return nullptr;
  }
  copy->LargeSeek(static_cast<int64_t>(position_));
  return copy;
}

size_t ESyncStreamFile::Write(const void* buffer, size_t size) {
  std::scoped_lock lock(mutex_);
  if (ended_) return 0;

  std::span rest(static_cast<const uint8_t*>(buffer), size);
  while (!rest.empty()) {
    const uint64_t index = written_ / kPageSize;
    Page& page = unspilled_pages_[index];
    // With 16000 bytes written, a write of 1000 puts 384 into page 0 and 616 into page 1.
    const size_t count = std::min(rest.size(), kPageSize - page.size());
    page.reserve(kPageSize);
    page.insert(page.end(), rest.data(), rest.data() + count);
    rest = rest.subspan(count);
    written_ += count;
    // Without a spill file, or when spilling fails, the page stays in the map and is read from
    // there, so the write still counts as complete.
    if (page.size() == kPageSize && Spill(index)) unspilled_pages_.erase(index);
  }
  progress_.notify_all();
  return size;
}

uint64_t ESyncStreamFile::GetLargeLength() {
  std::scoped_lock lock(mutex_);
  return std::max(expected_length_.value_or(0), written_);
}

uint64_t ESyncStreamFile::GetLargePosition() {
  std::scoped_lock lock(mutex_);
  return position_;
}

uint64_t ESyncStreamFile::LargeSeek(int64_t offset, SeekOrigin origin) {
  std::unique_lock lock(mutex_);
  const uint64_t target =
      ResolveSeek(offset, origin, position_, expected_length_.value_or(written_));
  // A target equal to written_ is enough, though no byte can be read there yet: a seek to 900 goes
  // on when 900 bytes have come.
  progress_.wait(lock, [&] { return target <= written_ || ended_; });
  if (target <= written_) position_ = target;
  return position_;
}

ZAMError ESyncStreamFile::SetEndOfFile() {
  // The stream ends after the last byte written, wherever the read position is.
  EndStream();
  return zamErrSuccess;
}

bool ESyncStreamFile::Spill(uint64_t index) {
  if (!spill_) return false;
  const Page& page = unspilled_pages_.at(index);
  const uint64_t start = index * kPageSize;
  // Held over both calls, since another user of the file could move its position between the seek
  // and the write.
  std::scoped_lock lock(*spill_);
  const bool spilled = spill_->LargeSeek(static_cast<int64_t>(start)) == start &&
                       spill_->WriteExactly(page.data(), page.size());
  spill_failed_ |= !spilled;
  return spilled;
}

std::span<const uint8_t> ESyncStreamFile::BytesAt(uint64_t position) {
  if (position >= written_) return {};
  const uint64_t index = position / kPageSize;
  // Looked up first, because the page being filled and pages that failed to spill exist only here.
  // A page missing from the map was spilled whole, so there is a spill file that holds all of it.
  if (const auto page = unspilled_pages_.find(index); page != unspilled_pages_.end()) {
    return std::span(page->second).subspan(position % kPageSize);
  }

  if (reader_page_index_ != index) {
    // Forgotten before the buffer is overwritten, so that a failed read cannot leave a damaged
    // page marked as valid.
    reader_page_index_.reset();
    reader_page_.resize(kPageSize);
    std::scoped_lock lock(*spill_);
    spill_->LargeSeek(static_cast<int64_t>(index * kPageSize));
    if (!spill_->ReadExactly(reader_page_.data(), kPageSize)) return {};
    reader_page_index_ = index;
  }
  return std::span(reader_page_).subspan(position % kPageSize);
}

}  // namespace pimora
