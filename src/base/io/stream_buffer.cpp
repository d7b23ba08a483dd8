/*
 * Holds the queue as the bytes between head_ and tail_ of one block. Writers take room from
 * GetWriteBuffer, fill it and commit it, which moves the tail and lets SpillIfFull pass the queue
 * on to the spill file. Readers move the head through ConsumeReadBuffer, and so does WriteToFile,
 * on which spilling rests.
 */
#include "base/io/stream_buffer.h"

#include <algorithm>
#include <utility>

#include "base/io/file_object.h"

namespace pimora {
namespace {

constexpr size_t kSmallestBlock = 4096;
constexpr size_t kTransferStep = 64 * 1024;
constexpr size_t kFileLengthLimit = 1 << 30;

}  // namespace

EStreamBuffer& EStreamBuffer::operator=(EStreamBuffer&& other) noexcept {
  block_ = std::move(other.block_);
  capacity_ = std::exchange(other.capacity_, 0);
  head_ = std::exchange(other.head_, 0);
  tail_ = std::exchange(other.tail_, 0);
  spill_ = std::exchange(other.spill_, nullptr);
  spill_threshold_ = std::exchange(other.spill_threshold_, 0);
  spill_failed_ = std::exchange(other.spill_failed_, false);
  return *this;
}

// Drops the block, the spill file and the memory of a failed spill along with the bytes.
void EStreamBuffer::Clear() { *this = EStreamBuffer(); }

uint8_t* EStreamBuffer::GetWriteBuffer(size_t size) {
  if (size <= capacity_ - tail_) return block_.get() + tail_;

  // Sliding down only when that frees half the block keeps the cost per byte constant.
  const size_t length = GetLength();
  // With 1000 bytes queued at 3000 to 4000 of a 4096-byte block, a request for 200 slides them
  // down, as 1200 is within 2048. A request for 2000 gets a new block instead.
  if (length + size <= capacity_ / 2) {
    std::copy_n(block_.get() + head_, length, block_.get());
  } else {
    const size_t capacity = std::max({kSmallestBlock, length + size, 2 * length});
    auto block = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    std::copy_n(block_.get() + head_, length, block.get());
    block_ = std::move(block);
    capacity_ = capacity;
  }
  head_ = 0;
  tail_ = length;
  return block_.get() + tail_;
}

size_t EStreamBuffer::CommitWriteBuffer(size_t size) {
  size = std::min(size, capacity_ - tail_);
  tail_ += size;
  SpillIfFull();
  return size;
}

size_t EStreamBuffer::Write(const void* bytes, size_t size) {
  std::copy_n(static_cast<const uint8_t*>(bytes), size, GetWriteBuffer(size));
  return CommitWriteBuffer(size);
}

EStreamBuffer::EView EStreamBuffer::GetReadBuffer(size_t size) const {
  return {block_.get() + head_, size == 0 ? GetLength() : std::min(size, GetLength())};
}

size_t EStreamBuffer::ConsumeReadBuffer(size_t size) {
  head_ += std::min(size, GetLength());
  // An emptied queue starts again at the front, so the next write has the whole block without
  // moving anything.
  if (head_ == tail_) head_ = tail_ = 0;
  return GetLength();
}

size_t EStreamBuffer::Read(void* buffer, size_t size) {
  size = std::min(size, GetLength());
  std::copy_n(block_.get() + head_, size, static_cast<uint8_t*>(buffer));
  ConsumeReadBuffer(size);
  return size;
}

uint8_t* EStreamBuffer::GetBufferAt(size_t offset, size_t size) {
  // The offset is tested first, so the subtraction cannot wrap below zero.
  const bool is_buffered = offset < GetLength() && size <= GetLength() - offset;
  return is_buffered ? block_.get() + head_ + offset : nullptr;
}

void EStreamBuffer::Truncate(size_t size) { tail_ -= std::min(size, GetLength()); }

ZAMError EStreamBuffer::ReadFromFile(ZAMFileObject& file) {
  // A read that gives nothing commits 0 and ends the loop. The limit counts what is buffered now,
  // so bytes that were spilled on the way do not count.
  while (CommitWriteBuffer(file.Read(GetWriteBuffer(kTransferStep), kTransferStep)) > 0) {
    if (GetLength() >= kFileLengthLimit) return zamErrGeneral;
  }
  return zamErrSuccess;
}

void EStreamBuffer::SpillInto(ZAMFileObject* file, size_t threshold) {
  spill_ = file;
  spill_threshold_ = threshold;
  SpillIfFull();
}

void EStreamBuffer::SpillIfFull() {
  if (!spill_ || GetLength() < spill_threshold_) return;
  if (WriteToFile(*spill_).Succeeded()) return;
  // Without the file, later commits do not try again, and what was not written stays queued for
  // the caller.
  spill_ = nullptr;
  spill_failed_ = true;
}

ZAMError EStreamBuffer::WriteToFile(ZAMFileObject& file) {
  while (GetLength() > 0) {
    const EView bytes = GetReadBuffer(kTransferStep);
    if (!file.WriteExactly(bytes.data(), bytes.size())) return zamErrGeneral;
    // Consumed only after its write, so a failure leaves this step and all behind it. 100000 bytes
    // go as 65536 and 34464.
    ConsumeReadBuffer(bytes.size());
  }
  return zamErrSuccess;
}

}  // namespace pimora
