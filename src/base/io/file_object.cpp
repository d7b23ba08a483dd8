/*
 * Gives files their shared helpers for full reads, the remaining length and the target of a seek.
 */
#include "base/io/file_object.h"

#include <algorithm>
#include <limits>

namespace pimora {

size_t ZAMFileObject::ReadFully(void* buffer, size_t size) {
  size_t total = 0;
  while (total < size) {
    const size_t count = Read(static_cast<uint8_t*>(buffer) + total, size - total);
    if (count == 0) break;
    total += count;
  }
  return total;
}

uint64_t ZAMFileObject::GetRemainingLength() {
  const uint64_t length = GetLargeLength();
  // A position past the end gives 0 instead of wrapping.
  return length - std::min(length, GetLargePosition());
}

uint64_t ZAMFileObject::ResolveSeek(int64_t offset, SeekOrigin origin, uint64_t position,
                                    uint64_t length) {
  uint64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = position;
  if (origin == SeekOrigin::kEnd) base = length;

  int64_t target = 0;
  // base is never negative, so only an upward overflow can occur. From position 10, an offset of
  // -15 gives -5 and then 0.
  if (__builtin_add_overflow(base, offset, &target)) return std::numeric_limits<int64_t>::max();
  return static_cast<uint64_t>(std::max<int64_t>(target, 0));
}

}  // namespace pimora
