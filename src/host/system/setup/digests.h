// The three digests that install scripts check their data with. Each takes its input in pieces of
// any size, so a file of any length needs only one block of memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pimora {

// RFC 1321.
class MD5Digest {
 public:
  void Add(std::span<const uint8_t> bytes);
  // 32 upper-case hexadecimal digits. Nothing may be added afterwards.
  std::u16string Finish();

 private:
  static constexpr size_t kBlockSize = 64;

  void Compress(const uint8_t* block);

  std::array<uint32_t, 4> state_ = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  std::array<uint8_t, kBlockSize> pending_ = {};
  uint64_t length_ = 0;
};

// As in IEEE 802.3 and zlib.
class CRC32Digest {
 public:
  void Add(std::span<const uint8_t> bytes);
  uint32_t Finish() const { return ~remainder_; }

 private:
  uint32_t remainder_ = 0xFFFFFFFF;
};

// A sum with end-around carry, of each byte shifted to its place in a little-endian word. Bytes are
// sign-extended first; sums that games have stored depend on that.
class SumDigest {
 public:
  void Add(std::span<const uint8_t> bytes);
  uint32_t Finish() const { return sum_; }

 private:
  uint32_t sum_ = 0;
  uint32_t shift_ = 0;
};

}  // namespace pimora
