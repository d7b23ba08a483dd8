// A file in memory: either a growing block of its own, or a read-only window on the caller's bytes.
#pragma once

#include <span>
#include <vector>

#include "base/io/file_object.h"

namespace pimora {

class EMemoryFile : public ZAMFileObject {
  ZAM_CLASS(EMemoryFile, ZAMFileObject);

  // An empty file that can be read and written.
  EMemoryFile() { Create(); }

  // A readable and writable file that takes over `contents`.
  explicit EMemoryFile(std::vector<uint8_t> contents);

  // Starts afresh, with room for `capacity` bytes.
  void Create(size_t capacity = 0);

  // Reads the caller's bytes in place; they must outlive the file. Writes are refused.
  void Open(std::span<const uint8_t> bytes);
  void Open(const void* bytes, size_t size) { Open({static_cast<const uint8_t*>(bytes), size}); }

  void Close();

  // The whole contents, until the next change.
  std::span<const uint8_t> GetBytes() const { return IsWritable() ? owned_ : borrowed_; }

  std::unique_ptr<ZAMFileObject> Duplicate() override;
  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* buffer, size_t size) override;
  uint64_t GetLargeLength() override;
  uint64_t GetLargePosition() override;

  // Seeking past the end of a writable file lengthens it with zeros.
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  ZAMError SetEndOfFile() override;

 private:
  bool IsWritable() const { return mode_ & kFileWrite; }
  bool ExtendTo(uint64_t length);

  std::vector<uint8_t> owned_;
  std::span<const uint8_t> borrowed_;
  uint64_t position_ = 0;
};

}  // namespace pimora
