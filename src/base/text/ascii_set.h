// A set of ASCII characters as 128 bits. No other character is ever a member.
#pragma once

#include <cstdint>
#include <string_view>

namespace pimora {

class AsciiSet {
 public:
  static constexpr char16_t kLimit = 0x80;

  constexpr AsciiSet() = default;
  constexpr explicit AsciiSet(std::u16string_view members) {
    for (const char16_t ch : members) Add(ch);
  }

  constexpr void Add(char16_t ch) {
    if (ch < kLimit) words_[ch / 64] |= uint64_t{1} << ch % 64;
  }

  constexpr void AddRange(char16_t first, char16_t last) {
    for (char16_t ch = first; ch <= last && ch < kLimit; ++ch) Add(ch);
  }

  constexpr bool Contains(char16_t ch) const {
    return ch < kLimit && (words_[ch / 64] >> ch % 64 & 1) != 0;
  }

 private:
  uint64_t words_[2] = {};
};

}  // namespace pimora
