// A byte queue behind the file interface: writes append, reads consume, and seeking discards.
#pragma once

#include "base/io/file_object.h"
#include "base/io/stream_buffer.h"

namespace pimora {

class EStreamFileBuffer : public ZAMFileObject, public EStreamBuffer {
  ZAM_CLASS(EStreamFileBuffer, ZAMFileObject, EStreamBuffer);

  using EStreamBuffer::GetLength;
  using ZAMFileObject::IsKindOf;
  using ZAMFileObject::operator new;
  using ZAMFileObject::operator delete;

  EStreamFileBuffer() { mode_ = kOpenForUpdate; }

  // A queue's contents cannot be shared, so the duplicate is empty.
  std::unique_ptr<ZAMFileObject> Duplicate() override {
    return std::make_unique<EStreamFileBuffer>();
  }
  size_t Read(void* buffer, size_t size) override { return EStreamBuffer::Read(buffer, size); }
  size_t Write(const void* buffer, size_t size) override {
    return EStreamBuffer::Write(buffer, size);
  }
  uint64_t GetLargeLength() override { return GetLength(); }
  uint64_t GetLargePosition() override { return 0; }
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override {
    ConsumeReadBuffer(ResolveSeek(offset, origin, 0, GetLength()));
    return 0;
  }
};

}  // namespace pimora
