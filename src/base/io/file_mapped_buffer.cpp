/*
 * Serves reads, writes and views from pages in memory, which Access() finds or loads one at a
 * time, evicting another when the limit is reached. ReadAt() and WriteAt() split a range over
 * pages, for Read(), Write() and the copied views. length_ is kept here and may run ahead of the
 * file's own length until WriteBack() has stored the pages.
 */
#include "base/io/file_mapped_buffer.h"

#include <algorithm>

namespace pimora {
namespace {

bool FitsOnePage(uint64_t position, size_t size) {
  // At position 262000, 144 bytes still fit the page of 262144, but 145 do not.
  return size <= EFileMappedBuffer::kPageSize - position % EFileMappedBuffer::kPageSize;
}

bool SeekExactly(ZAMFileObject& file, uint64_t position) {
  return file.LargeSeek(static_cast<int64_t>(position)) == position;
}

}  // namespace

ZAMError EFileMappedBuffer::Attach(ZAMFileObject* file, size_t limit_in_bytes) {
  // Must come first, while file_ is still the old file. If it fails, the changes are dropped all
  // the same and the failure is returned.
  const ZAMError flushed = Flush();
  CancelLock();
  pages_.clear();
  file_ = file;
  // Rounds up, so that a limit of 1 byte means one page and not 0, which would mean no limit.
  page_limit_ = (limit_in_bytes + kPageSize - 1) / kPageSize;
  position_ = 0;
  length_ = file ? file->GetLargeLength() : 0;
  return flushed;
}

ZAMError EFileMappedBuffer::Flush() {
  bool all_written = true;
  // The &= does not short-circuit: after a failed page the others are still written, and the
  // failed one stays dirty for the next try.
  for (auto& [index, page] : pages_) all_written &= WriteBack(index, page);
  return SuccessIf(all_written);
}

std::span<const uint8_t> EFileMappedBuffer::LockRead(uint64_t position, size_t size) {
  CancelLock();
  size = std::min<uint64_t>(size, length_ - std::min(position, length_));
  if (FitsOnePage(position, size)) {
    const std::span<uint8_t> rest_of_page = Access(position, false);
    return rest_of_page.first(std::min(size, rest_of_page.size()));
  }
  staging_.resize(size);
  return std::span(staging_).first(ReadAt(position, staging_));
}

std::span<uint8_t> EFileMappedBuffer::LockWrite(uint64_t position, size_t size) {
  CancelLock();
  view_position_ = position;
  view_size_ = size;
  if (!FitsOnePage(position, size)) {
    write_view_ = WriteView::kCopied;
    // CancelLock() emptied the buffer, so the copy starts as zeros and not with the bytes now at
    // that position.
    staging_.resize(size);
    return staging_;
  }
  const std::span<uint8_t> rest_of_page = Access(position, true);
  if (rest_of_page.empty()) return {};
  write_view_ = WriteView::kInPage;
  return rest_of_page.first(size);
}

ZAMError EFileMappedBuffer::Unlock(size_t bytes_used) {
  bool stored = true;
  if (write_view_ == WriteView::kInPage) {
    length_ = std::max(length_, view_position_ + view_size_);
  } else if (write_view_ == WriteView::kCopied) {
    const auto used = std::span(staging_).first(std::min(bytes_used, view_size_));
    stored = WriteAt(view_position_, used) == used.size();
  }
  CancelLock();
  return SuccessIf(stored);
}

void EFileMappedBuffer::CancelLock() {
  write_view_ = WriteView::kNone;
  staging_ = std::vector<uint8_t>();
}

std::unique_ptr<ZAMFileObject> EFileMappedBuffer::Duplicate() {
  auto duplicate = std::make_unique<EFileMappedBuffer>();
  // The duplicate reads from the file, so it sees only what has been flushed.
  if (Flush().Failed() || duplicate->Attach(file_).Failed()) return nullptr;
  return duplicate;
}

size_t EFileMappedBuffer::Read(void* buffer, size_t size) {
  const size_t count = ReadAt(position_, {static_cast<uint8_t*>(buffer), size});
  position_ += count;
  return count;
}

size_t EFileMappedBuffer::Write(const void* buffer, size_t size) {
  const size_t count = WriteAt(position_, {static_cast<const uint8_t*>(buffer), size});
  position_ += count;
  return count;
}

uint64_t EFileMappedBuffer::LargeSeek(int64_t offset, SeekOrigin origin) {
  return position_ = ResolveSeek(offset, origin, position_, length_);
}

ZAMError EFileMappedBuffer::SetEndOfFile() {
  length_ = position_;
  // With a length of 600000 the last page is 2: later pages go, and page 2 is cleared from byte
  // 75712 on.
  const uint64_t last_index = length_ / kPageSize;
  pages_.erase(pages_.upper_bound(last_index), pages_.end());

  // What was cut off must not come back if the file grows again.
  if (const auto last = pages_.find(last_index); last != pages_.end()) {
    std::ranges::fill(std::span(last->second.bytes).subspan(length_ % kPageSize), 0);
  }
  if (!file_) return zamErrSuccess;
  return SeekExactly(*file_, length_) ? file_->SetEndOfFile() : zamErrGeneral;
}

std::span<uint8_t> EFileMappedBuffer::Access(uint64_t position, bool for_writing) {
  const uint64_t index = position / kPageSize;
  // Without a file the limit is ignored, because an evicted page would have nowhere to go.
  const bool is_full = file_ && page_limit_ != 0 && pages_.size() >= page_limit_;
  if (is_full && !pages_.contains(index) && !EvictPage()) return {};

  Page& page = pages_[index];
  if (page.bytes.empty()) {
    page.bytes.resize(kPageSize);
    if (file_ && SeekExactly(*file_, index * kPageSize)) {
      file_->ReadFully(page.bytes.data(), kPageSize);
    }
  }
  page.last_use = use_counter_++;
  page.dirty |= for_writing;
  return std::span(page.bytes).subspan(position % kPageSize);
}

bool EFileMappedBuffer::EvictPage() {
  const auto victim = std::ranges::min_element(pages_, {}, [](const auto& entry) {
    // false sorts before true, so a clean page last used at 9 goes before a dirty one last used at
    // 2.
    return std::pair(entry.second.dirty, entry.second.last_use);
  });
  if (!WriteBack(victim->first, victim->second)) return false;
  pages_.erase(victim);
  return true;
}

bool EFileMappedBuffer::WriteBack(uint64_t index, Page& page) {
  const uint64_t start = index * kPageSize;
  if (!file_ || !page.dirty || start >= length_) return true;
  // The last page is written only up to the length: with 300000 bytes, page 1 gives 37856.
  const size_t size = std::min<uint64_t>(kPageSize, length_ - start);
  page.dirty = !SeekExactly(*file_, start) || !file_->WriteExactly(page.bytes.data(), size);
  return !page.dirty;
}

size_t EFileMappedBuffer::ReadAt(uint64_t position, std::span<uint8_t> buffer) {
  const size_t size = std::min<uint64_t>(buffer.size(), length_ - std::min(position, length_));
  size_t total = 0;
  while (total < size) {
    const std::span<uint8_t> source = Access(position + total, false);
    if (source.empty()) break;
    const size_t count = std::min(source.size(), size - total);
    // Copied before the next Access(), which may evict this page.
    std::copy_n(source.data(), count, buffer.data() + total);
    total += count;
  }
  return total;
}

size_t EFileMappedBuffer::WriteAt(uint64_t position, std::span<const uint8_t> bytes) {
  size_t total = 0;
  while (total < bytes.size()) {
    const std::span<uint8_t> target = Access(position + total, true);
    if (target.empty()) break;
    const size_t count = std::min(target.size(), bytes.size() - total);
    std::copy_n(bytes.data() + total, count, target.data());
    total += count;
    // Grows at each step, not after the loop, because the next Access() may evict this page and
    // WriteBack() skips pages that start at or past length_.
    length_ = std::max(length_, position + total);
  }
  return total;
}

}  // namespace pimora
