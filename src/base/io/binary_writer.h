// The counterpart of BinaryReader. Failure is sticky: after a short write nothing more is written,
// and Result() reports it. Nothing is held back, so the file can be used directly between fields.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/io/byte_order.h"

namespace pimora {

class ZAMFileObject;

class BinaryWriter {
 public:
  explicit BinaryWriter(ZAMFileObject& file) : file_(&file) {}
  explicit BinaryWriter(std::vector<uint8_t>& append_to) : bytes_(&append_to) {}

  template <class T>
  requires std::is_arithmetic_v<T>
  void Write(T value) { WriteBytes(&value, sizeof value); }
  template <class T>
  void WriteBig(T value) {
    Write(SwapBytes(value));
  }

  void WriteU8(uint8_t value) { Write(value); }
  void WriteU16(uint16_t value) { Write(value); }
  void WriteU32(uint32_t value) { Write(value); }
  void WriteU64(uint64_t value) { Write(value); }
  void WriteI16(int16_t value) { Write(value); }
  void WriteI32(int32_t value) { Write(value); }
  void WriteI64(int64_t value) { Write(value); }
  void WriteF32(float value) { Write(value); }
  void WriteF64(double value) { Write(value); }

  void WriteBytes(const void* buffer, size_t size);
  void WriteBytes(std::span<const uint8_t> bytes) { WriteBytes(bytes.data(), bytes.size()); }
  void WriteZeros(size_t size);

  void WriteText(std::string_view text) { WriteBytes(text.data(), text.size()); }
  void WriteWideText(std::u16string_view text) {
    WriteBytes(text.data(), text.size() * sizeof(char16_t));
  }

  // A 32-bit length, then the characters.
  void WriteCountedText(std::string_view text);
  void WriteCountedWideText(std::u16string_view text);

  void Fail() { failed_ = true; }
  bool Failed() const { return failed_; }
  ZAMError Result(ZAMError failure = zamErrGeneral) const {
    return failed_ ? failure : zamErrSuccess;
  }

 private:
  ZAMFileObject* file_ = nullptr;
  std::vector<uint8_t>* bytes_ = nullptr;
  bool failed_ = false;
};

}  // namespace pimora
