/*
 * Converts between UTF-16 and UTF-8 one code point at a time. A reader decodes at a position that
 * it moves on by at least one unit, which is what ends the loops of the public functions, and
 * malformed input comes out of it as U+FFFD. Both forms of ToUtf8() share a writer that hands its
 * bytes to a callback, so they differ only in where the bytes go.
 */
#include "platform/text/unicode.h"

#include <cstdint>

namespace pimora::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kFirstHighSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// By the number of continuation bytes.
constexpr uint8_t kLeadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};
constexpr char32_t kSmallestCode[] = {0, 0x80, 0x800, kFirstSupplementary};

bool IsSurrogate(char32_t code) { return code >= kFirstHighSurrogate && code <= kLastSurrogate; }
bool IsLowSurrogate(char32_t code) { return code >= kFirstLowSurrogate && code <= kLastSurrogate; }

// `position` must be inside `text`. An unpaired high surrogate uses up only itself, so the unit
// after it is still read in its own right.
char32_t ReadUtf16(std::u16string_view text, size_t& position) {
  const char32_t first = text[position++];
  if (!IsSurrogate(first)) return first;
  if (IsLowSurrogate(first) || position == text.size() || !IsLowSurrogate(text[position])) {
    return kReplacement;
  }
  const char32_t second = text[position++];
  // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return kFirstSupplementary + ((first - kFirstHighSurrogate) << 10) + second - kFirstLowSurrogate;
}

char32_t ReadUtf8(std::string_view text, size_t& position) {
  const auto lead = static_cast<uint8_t>(text[position++]);
  if (lead < 0x80) return lead;
  if (lead < 0xC0 || lead >= 0xF8) return kReplacement;

  const int continuations = 1 + (lead >= kLeadMarks[2]) + (lead >= kLeadMarks[3]);
  // Subtracting the mark leaves the payload bits: a lead of 0xE3 has two continuations and starts
  // the code at 3.
  char32_t code = lead - kLeadMarks[continuations];
  for (int i = 0; i < continuations; ++i) {
    // The byte that breaks a sequence is not consumed, so E3 41 gives U+FFFD and then 'A'.
    if (position == text.size() || (text[position] & 0xC0) != 0x80) return kReplacement;
    code = (code << 6) | (text[position++] & 0x3F);
  }
  // A code that would fit a shorter form is refused: C0 80 decodes to 0, which is below 0x80.
  const bool overlong = code < kSmallestCode[continuations];
  return overlong || code > kLastCodePoint || IsSurrogate(code) ? kReplacement : code;
}

// Calls `put` with each byte of the code's UTF-8 form.
template <typename Put>
void WriteUtf8(char32_t code, Put put) {
  // U+20AC reaches two of the three limits, so it takes two continuations and is written E2 82 AC.
  const int continuations =
      (code >= kSmallestCode[1]) + (code >= kSmallestCode[2]) + (code >= kSmallestCode[3]);
  put(static_cast<char>(kLeadMarks[continuations] | (code >> (6 * continuations))));
  for (int i = continuations - 1; i >= 0; --i) {
    put(static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F)));
  }
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t position = 0; position < text.size();) {
    WriteUtf8(ReadUtf16(text, position), [&](char byte) { result += byte; });
  }
  return result;
}

// A pair of surrogates gives four bytes for two units, so three a unit is the most.
size_t ToUtf8(std::u16string_view text, char* out) {
  size_t count = 0;
  for (size_t position = 0; position < text.size();) {
    WriteUtf8(ReadUtf16(text, position), [&](char byte) { out[count++] = byte; });
  }
  return count;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string result;
  // No sequence gives more units than it has bytes, so the string never has to grow.
  result.reserve(text.size());
  for (size_t position = 0; position < text.size();) {
    const char32_t code = ReadUtf8(text, position);
    if (code < kFirstSupplementary) {
      result += static_cast<char16_t>(code);
    } else {
      result += static_cast<char16_t>(kFirstHighSurrogate + ((code - kFirstSupplementary) >> 10));
      // Taking away 0x10000 would not change the low ten bits, so `code` can be masked directly.
      result += static_cast<char16_t>(kFirstLowSurrogate + (code & 0x3FF));
    }
  }
  return result;
}

}  // namespace pimora::platform
