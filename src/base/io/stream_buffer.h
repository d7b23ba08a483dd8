// A byte queue: append at the tail, read or consume at the head, patch anywhere in between.
//
// The bytes are one contiguous run inside a block that grows geometrically, so any view costs
// nothing. Pointers and views last until the next change. Not locked.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/error.h"
#include "base/object.h"

namespace pimora {

class ZAMFileObject;

class EStreamBuffer : public ZAMObject {
  ZAM_CLASS(EStreamBuffer, ZAMObject);

  using EView = std::span<const uint8_t>;

  EStreamBuffer() = default;
  EStreamBuffer(const void* bytes, size_t size) { Write(bytes, size); }
  explicit EStreamBuffer(EView bytes) : EStreamBuffer(bytes.data(), bytes.size()) {}
  EStreamBuffer(EStreamBuffer&& other) noexcept { *this = std::move(other); }
  EStreamBuffer& operator=(EStreamBuffer&& other) noexcept;

  void Clear();
  size_t GetLength() const { return tail_ - head_; }

  // Room for `size` more bytes, which count only once they are committed.
  uint8_t* GetWriteBuffer(size_t size);
  size_t CommitWriteBuffer(size_t size);
  size_t Write(const void* bytes, size_t size);

  // The first `size` bytes without consuming them; 0, or too many, means all.
  EView GetReadBuffer(size_t size = 0) const;

  // Gives the length that is left.
  size_t ConsumeReadBuffer(size_t size);
  size_t Read(void* buffer, size_t size);

  // Null unless all `size` bytes are buffered.
  uint8_t* GetBufferAt(size_t offset, size_t size);

  // Drops `size` bytes at the tail.
  void Truncate(size_t size);

  // Appends the rest of the file. Fails for one too large to hold, such as an endless device.
  ZAMError ReadFromFile(ZAMFileObject& file);

  // Consumes what was written; the rest stays after a failure.
  ZAMError WriteToFile(ZAMFileObject& file);

  // From now on, whenever `threshold` bytes or more are buffered they go to `file`, so that a long
  // text reaches it as it is made and is never held whole. Bytes gone to the file can no longer be
  // read or patched. Null stops it. A failed write stops it too and is remembered.
  void SpillInto(ZAMFileObject* file, size_t threshold);
  bool SpillFailed() const { return spill_failed_; }

 private:
  void SpillIfFull();

  std::unique_ptr<uint8_t[]> block_;
  size_t capacity_ = 0;
  size_t head_ = 0;
  size_t tail_ = 0;
  ZAMFileObject* spill_ = nullptr;
  size_t spill_threshold_ = 0;
  bool spill_failed_ = false;
};

}  // namespace pimora
