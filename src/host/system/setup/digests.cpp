/*
 * Computes MD5, CRC-32 and a carry-around byte sum over input that arrives in pieces. Each object
 * keeps between Add() calls just what makes the cuts invisible: MD5 a partial block and the
 * length, the CRC its remainder, the sum its total and the place of the next byte. MD5's Finish()
 * pads by way of its own Add() and so changes the state, while the other two can be read at any
 * time and then added to.
 */
#include "host/system/setup/digests.h"

#include <algorithm>
#include <bit>

namespace pimora {
namespace {

// floor(2^32 * |sin(step + 1)|).
constexpr uint32_t kMD5Sines[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};
// One row for each round; the column is step % 4.
constexpr int kMD5Rotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
// A round's step uses the word (first + stride * step) mod 16.
constexpr int kMD5FirstWords[4] = {0, 1, 5, 0};
// The step runs on from 0 to 63 without starting again in each round: step 17 is in round 1 and
// uses word (1 + 5 * 17) % 16 = 6.
constexpr int kMD5WordStrides[4] = {1, 5, 3, 7};

// In reflected form, lowest bit first, which is why the remainders here shift to the right.
constexpr uint32_t kCRCPolynomial = 0xEDB88320;
constexpr size_t kCRCSlices = 8;

// Table n gives the remainder of a byte that is followed by n zero bytes.
constexpr auto kCRCTables = [] {
  std::array<std::array<uint32_t, 256>, kCRCSlices> tables = {};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    // Not reset between tables: the eight shifts for each further table append one more zero byte
    // to the remainder of the table before.
    uint32_t remainder = byte;
    for (auto& table : tables) {
      for (int bit = 0; bit < 8; ++bit)
        remainder = remainder >> 1 ^ (remainder & 1) * kCRCPolynomial;
      table[byte] = remainder;
    }
  }
  return tables;
}();

uint32_t LoadWord(const uint8_t* bytes) {
  // Bytes 01 02 03 04 give 0x04030201 on any host. The last byte is widened first, because as a
  // signed int it could be shifted into the sign bit.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
}

// Written so that as little as possible waits for `b`, the word that was computed last.
uint32_t MixWords(int round, uint32_t b, uint32_t c, uint32_t d) {
  // Round 0 takes the bits of c where b is set and those of d elsewhere. The two terms of round 1
  // have no set bit in common, so adding them equals or-ing them.
  switch (round) {
    case 0:
      return d ^ (b & (c ^ d));
    case 1:
      return (c & ~d) + (b & d);
    case 2:
      return b ^ (c ^ d);
    default:
      return c ^ (b | ~d);
  }
}

}  // namespace

void MD5Digest::Add(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    // With 60 bytes pending and 10 arriving, 4 fill the block, which is compressed, and the other
    // 6 start the next one.
    const size_t used = length_ % kBlockSize;
    const size_t count = std::min(kBlockSize - used, bytes.size());
    // A count of a whole block means that nothing is pending, so the input is used in place
    // without a copy.
    if (count == kBlockSize) {
      Compress(bytes.data());
    } else {
      std::copy_n(bytes.begin(), count, pending_.begin() + used);
      if (used + count == kBlockSize) Compress(pending_.data());
    }
    length_ += count;
    bytes = bytes.subspan(count);
  }
}

void MD5Digest::Compress(const uint8_t* block) {
  auto [a, b, c, d] = state_;
#pragma GCC unroll 64
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    const size_t word = (kMD5FirstWords[round] + kMD5WordStrides[round] * step) % 16;
    const uint32_t sum =
        a + kMD5Sines[step] + LoadWord(block + 4 * word) + MixWords(round, b, c, d);
    a = d;
    d = c;
    c = b;
    b += std::rotl(sum, kMD5Rotations[round][step % 4]);
  }
  state_ = {state_[0] + a, state_[1] + b, state_[2] + c, state_[3] + d};
}

std::u16string MD5Digest::Finish() {
  // Taken before the padding, which goes through Add() and so moves length_ on.
  const uint64_t bit_count = length_ * 8;
  const auto add_byte = [this](uint8_t byte) { Add({&byte, 1}); };
  add_byte(0x80);
  while (length_ % kBlockSize != kBlockSize - sizeof bit_count) add_byte(0);
  // The length goes in lowest byte first and ends the last block exactly. After 3 bytes of input
  // come 0x80, 52 zeros and these 8; after 60 the padding runs on into a second block.
  for (int shift = 0; shift < 64; shift += 8) add_byte(static_cast<uint8_t>(bit_count >> shift));

  constexpr std::u16string_view kDigits = u"0123456789ABCDEF";
  std::u16string text;
  for (const uint32_t word : state_) {
    // Lowest byte first, but the high digit of each byte first: 0x67452301 becomes "01234567".
    for (int shift = 0; shift < 32; shift += 8) {
      text += kDigits[word >> (shift + 4) & 0xF];
      text += kDigits[word >> shift & 0xF];
    }
  }
  return text;
}

void CRC32Digest::Add(std::span<const uint8_t> bytes) {
  uint32_t remainder = remainder_;
  for (; bytes.size() >= kCRCSlices; bytes = bytes.subspan(kCRCSlices)) {
    // The remainder so far affects only the first four bytes; the other four enter unchanged.
    const uint64_t slices = (LoadWord(&bytes[0]) ^ remainder) | uint64_t{LoadWord(&bytes[4])} << 32;
    remainder = 0;
#pragma GCC unroll 8
    for (size_t slice = 0; slice < kCRCSlices; ++slice) {
      // The first of the eight bytes is followed by seven more, so it uses table 7, and the last
      // uses table 0.
      remainder ^= kCRCTables[kCRCSlices - 1 - slice][slices >> (8 * slice) & 0xFF];
    }
  }
  for (const uint8_t byte : bytes)
    remainder = remainder >> 8 ^ kCRCTables[0][(remainder ^ byte) & 0xFF];
  remainder_ = remainder;
}

void SumDigest::Add(std::span<const uint8_t> bytes) {
  // The carries gather in the upper half, which has room for those of 4 GiB.
  uint64_t sum = sum_;
  uint32_t shift = shift_;
  for (const uint8_t byte : bytes) {
    // A byte 0x80 adds 0xFFFFFF80 in the first place and 0xFFFF8000 in the second; what is shifted
    // beyond 32 bits is dropped, so only the addition makes carries.
    sum += static_cast<uint32_t>(static_cast<int8_t>(byte)) << shift;
    shift = (shift + 8) % 32;
  }
  while (sum >> 32 != 0) sum = (sum & UINT32_MAX) + (sum >> 32);
  // The carries have been folded back in by now, 0x100000005 to 6 for instance, so the cast loses
  // nothing.
  sum_ = static_cast<uint32_t>(sum);
  shift_ = shift;
}

}  // namespace pimora
