/*
 * Keeps a file's bytes in owned_ when it is writable and otherwise reads them through borrowed_;
 * mode_ decides which one GetBytes() returns. Writes and seeks in a writable file first make room
 * with ExtendTo(), so its position never passes its end. The lock is recursive, which lets
 * Create() and Open() call Close() while holding it.
 */
#include "base/io/memory_file.h"

#include <algorithm>
#include <cstring>

namespace pimora {
namespace {

constexpr uint64_t kLengthLimit = 1 << 30;

}  // namespace

EMemoryFile::EMemoryFile(std::vector<uint8_t> contents) : owned_(std::move(contents)) {
  mode_ = kCreateForUpdate;
}

void EMemoryFile::Create(size_t capacity) {
  std::scoped_lock lock(*this);
  Close();
  // Too large a capacity only loses the reservation; the file is still created.
  if (capacity < kLengthLimit) owned_.reserve(capacity);
  mode_ = kCreateForUpdate;
}

void EMemoryFile::Open(std::span<const uint8_t> bytes) {
  std::scoped_lock lock(*this);
  Close();
  borrowed_ = bytes;
  mode_ = kFileRead;
}

void EMemoryFile::Close() {
  std::scoped_lock lock(*this);
  owned_ = std::vector<uint8_t>();
  borrowed_ = {};
  position_ = 0;
  mode_ = 0;
}

std::unique_ptr<ZAMFileObject> EMemoryFile::Duplicate() {
  std::scoped_lock lock(*this);
  const auto bytes = GetBytes();
  // The copy is writable and starts at position 0, even if this file is a read-only window.
  return std::make_unique<EMemoryFile>(std::vector(bytes.begin(), bytes.end()));
}

size_t EMemoryFile::Read(void* buffer, size_t size) {
  std::scoped_lock lock(*this);
  const auto bytes = GetBytes();
  if (size == 0 || position_ >= bytes.size()) return 0;
  const size_t count = std::min<uint64_t>(size, bytes.size() - position_);
  std::memcpy(buffer, bytes.data() + position_, count);
  position_ += count;
  return count;
}

size_t EMemoryFile::Write(const void* buffer, size_t size) {
  std::scoped_lock lock(*this);
  if (size == 0 || size >= kLengthLimit || !ExtendTo(position_ + size)) return 0;
  std::memcpy(owned_.data() + position_, buffer, size);
  position_ += size;
  return size;
}

uint64_t EMemoryFile::GetLargeLength() {
  std::scoped_lock lock(*this);
  return GetBytes().size();
}

uint64_t EMemoryFile::GetLargePosition() {
  std::scoped_lock lock(*this);
  return position_;
}

uint64_t EMemoryFile::LargeSeek(int64_t offset, SeekOrigin origin) {
  std::scoped_lock lock(*this);
  const uint64_t target = ResolveSeek(offset, origin, position_, GetBytes().size());
  // In a writable file a target of 1 GiB or more is refused and the position stays. A read-only
  // file may go past its end, where Read() gives 0.
  if (!IsWritable() || ExtendTo(target)) position_ = target;
  return position_;
}

ZAMError EMemoryFile::SetEndOfFile() {
  std::scoped_lock lock(*this);
  if (IsWritable()) {
    owned_.resize(position_);
  } else if (position_ < borrowed_.size()) {
    // Only the window narrows; the caller's bytes stay as they are.
    borrowed_ = borrowed_.first(position_);
  }
  return zamErrSuccess;
}

bool EMemoryFile::ExtendTo(uint64_t length) {
  if (!IsWritable() || length >= kLengthLimit) return false;
  if (length > owned_.size()) owned_.resize(length);
  return true;
}

}  // namespace pimora
