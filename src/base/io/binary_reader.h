// The one way to take fields from untrusted bytes. Failure is sticky: after a short read every
// further field is zero, so a record can be read as a plain list of fields and checked once.
// It never reads ahead, so the file can be used directly between fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/io/byte_order.h"

namespace pimora {

class ZAMFileObject;

class BinaryReader {
 public:
  explicit BinaryReader(ZAMFileObject& file) : file_(&file) {}
  explicit BinaryReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  template <class T>
  requires std::is_arithmetic_v<T> T Read() {
    T value;
    ReadBytes(&value, sizeof value);
    return value;
  }
  template <class T>
  T ReadBig() {
    return SwapBytes(Read<T>());
  }

  uint8_t ReadU8() { return Read<uint8_t>(); }
  uint16_t ReadU16() { return Read<uint16_t>(); }
  uint32_t ReadU32() { return Read<uint32_t>(); }
  uint64_t ReadU64() { return Read<uint64_t>(); }
  int16_t ReadI16() { return Read<int16_t>(); }
  int32_t ReadI32() { return Read<int32_t>(); }
  int64_t ReadI64() { return Read<int64_t>(); }
  float ReadF32() { return Read<float>(); }
  double ReadF64() { return Read<double>(); }

  // Fills the buffer with zeros when it fails.
  bool ReadBytes(void* buffer, size_t size);

  // These grow with the bytes that really arrive, so a false count costs no memory. They are empty
  // after a failure.
  std::vector<uint8_t> ReadBlock(uint64_t size);
  std::string ReadText(uint64_t length);
  std::u16string ReadWideText(uint64_t length);

  // A 32-bit length, then that many characters.
  std::string ReadCountedText() { return ReadText(ReadU32()); }
  std::u16string ReadCountedWideText() { return ReadWideText(ReadU32()); }

  bool Skip(uint64_t size);

  uint64_t Remaining() const;

  // Whether `count` records could still follow. Ask before allocating for a count from the file.
  bool CanHold(uint64_t count, uint64_t record_size) const {
    return !failed_ && (record_size == 0 || count <= Remaining() / record_size);
  }

  // For a caller that finds a field to be wrong.
  void Fail() { failed_ = true; }
  bool Failed() const { return failed_; }
  ZAMError Result(ZAMError failure = zamErrGeneral) const {
    return failed_ ? failure : zamErrSuccess;
  }

 private:
  template <class Sequence>
  Sequence ReadSequence(uint64_t count);

  ZAMFileObject* file_ = nullptr;
  std::span<const uint8_t> bytes_;  // What is left, when there is no file.
  bool failed_ = false;
};

}  // namespace pimora
