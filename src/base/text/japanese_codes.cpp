#include "base/text/japanese_codes.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/characters.h"
#include "platform/text/cp932.h"

namespace pimora {
namespace {

constexpr unsigned kAsciiLimit = 0x80;
constexpr unsigned kEucKatakanaPrefix = 0x8E;
constexpr unsigned kEucTopBits = 0x8080;

struct Mapping {
  uint16_t code;
  char16_t unit;
};

// Where stored texts depend on another character than the standard mapping gives.
constexpr Mapping kPreferredCharacters[] = {
    {0x213D, u'\u2014'},  // Em dash.
    {0x2140, u'\uFF3C'},  // Full-width backslash.
    {0x2141, u'\uFF5E'},  // Full-width tilde.
    {0x215D, u'\uFF0D'},  // Full-width hyphen-minus.
    {0x2237, 0},          // The tilde of JIS X 0212 would shadow the one of ASCII.
};

// Characters that are written as a look-alike and read back as that.
constexpr Mapping kLookAlikes[] = {
    {0x215D, u'\u2212'},  // Minus sign.
    {0x2141, u'\u301C'},  // Wave dash.
    {0x005C, u'\u00A5'},  // Yen sign.
    {0x007E, u'\u203E'},  // Overline.
};

// JIS X 0208, with its gaps filled from JIS X 0212. In both directions 0 marks a missing character.
struct CodeTables {
  CodeTables() {
    platform::ListJisCharacters(platform::JisCharacterSet::kX0208, zamJISToUnicodeTable.data());
    std::vector<char16_t> supplement(platform::kJisCodeLimit);
    platform::ListJisCharacters(platform::JisCharacterSet::kX0212, supplement.data());
    for (size_t code = 0; code < supplement.size(); ++code) {
      if (zamJISToUnicodeTable[code] == 0) zamJISToUnicodeTable[code] = supplement[code];
    }
    for (unsigned code = 0xA1; code <= 0xDF; ++code) {
      zamJISToUnicodeTable[code] = static_cast<char16_t>(code - 0xA1 + u'\uFF61');
    }
    for (const auto [code, unit] : kPreferredCharacters) zamJISToUnicodeTable[code] = unit;

    for (uint16_t code = 0; code < platform::kJisCodeLimit; ++code) {
      zamUnicodeToJISTable[zamJISToUnicodeTable[code]] = code;
    }
    for (const auto [code, unit] : kLookAlikes) zamUnicodeToJISTable[unit] = code;
  }

  std::array<char16_t, 0x10000> zamJISToUnicodeTable{};
  std::array<uint16_t, 0x10000> zamUnicodeToJISTable{};
};

const CodeTables& Tables() {
  static const CodeTables tables;
  return tables;
}

constexpr uint16_t MakeCode(unsigned high, unsigned low) {
  return static_cast<uint16_t>(high << 8 | (low & 0xFF));
}

template <class Char>
std::basic_string_view<Char> SourceText(const Char* source, int length) {
  if (source == nullptr) return {};
  return {source,
          length >= 0 ? static_cast<size_t>(length) : std::char_traits<Char>::length(source) + 1};
}

template <class Char>
int DeliverWhole(const std::basic_string<Char>& text, Char* output, int capacity) {
  const auto length = static_cast<int>(text.size());
  if (output == nullptr || capacity == 0) return length;
  if (length > capacity) return 0;
  std::ranges::copy(text, output);
  return length;
}

}  // namespace

// Shift_JIS packs two rows under each lead byte, and leaves holes at lead 0xA0 and trail 0x7F.
uint16_t zamShiftJISToJIS(uint16_t code) {
  if (code < 0x100) return code;
  const unsigned lead = code >> 8;
  const unsigned trail = code & 0xFF;
  const unsigned even_row = 2 * (lead - (lead < 0xA0 ? 0x70 : 0xB0));
  if (trail >= 0x9F) return MakeCode(even_row, trail - 0x7E);
  return MakeCode(even_row - 1, trail - (trail < 0x7F ? 0x1F : 0x20));
}

uint16_t zamJISToShiftJIS(uint16_t code) {
  if (code < 0x100) return code;
  const unsigned row = code >> 8;
  const unsigned cell = code & 0xFF;
  const unsigned lead = (row - 0x21) / 2 + (row < 0x5F ? 0x81 : 0xC1);
  if (row % 2 == 0) return MakeCode(lead, cell + 0x7E);
  return MakeCode(lead, cell + (cell < 0x60 ? 0x1F : 0x20));
}

uint16_t zamEUCToJIS(uint16_t code) {
  if (code >> 8 == kEucKatakanaPrefix) return code & 0xFF;
  return (code & 0xFF) < 0xA0 ? code : static_cast<uint16_t>(code & ~kEucTopBits);
}

uint16_t zamJISToEUC(uint16_t code) {
  if (code >= 0x100) return static_cast<uint16_t>(code | kEucTopBits);
  return code >= 0xA0 && code <= 0xDF ? MakeCode(kEucKatakanaPrefix, code) : code;
}

int zamJISToUnicode(uint16_t code) {
  if (code < kAsciiLimit) return code;
  const int unit = Tables().zamJISToUnicodeTable[code];
  return unit != 0 ? unit : -1;
}

int zamUnicodeToJIS(char16_t unit) {
  if (unit < kAsciiLimit) return unit;
  const int code = Tables().zamUnicodeToJISTable[unit];
  return code != 0 ? code : -1;
}

int zamShiftJISStringToUnicode(const char* source, int length, char16_t* output, int capacity) {
  const std::string_view text = SourceText(source, length);
  int count = 0;
  for (size_t i = 0; i < text.size() && (output == nullptr || count < capacity); ++count) {
    auto code = static_cast<uint16_t>(CodeOf(text[i++]));
    if (IsShiftJISLeadByte(code)) {
      code = zamShiftJISToJIS(MakeCode(code, i < text.size() ? CodeOf(text[i++]) : 0));
    }
    if (output == nullptr) continue;
    const int unit = zamJISToUnicode(code);
    output[count] = unit < 0 ? u'?' : static_cast<char16_t>(unit);
  }
  return count;
}

int zamUnicodeStringToShiftJIS(const char16_t* source, int length, char* output, int capacity) {
  int count = 0;
  const auto put = [&](unsigned byte) {
    if (output == nullptr) {
      ++count;
    } else if (count < capacity) {
      output[count++] = static_cast<char>(byte);
    }
  };
  for (const char16_t unit : SourceText(source, length)) {
    const int jis = zamUnicodeToJIS(unit);
    const unsigned code = jis < 0 ? '?' : zamJISToShiftJIS(static_cast<uint16_t>(jis));
    if (code >= 0x100) put(code >> 8);
    put(code);
  }
  return count;
}

int zamAnsiToWide(const char* source, int length, char16_t* output, int capacity) {
  return DeliverWhole(platform::DecodeCp932(SourceText(source, length)), output, capacity);
}

int zamWideToAnsi(const char16_t* source, int length, char* output, int capacity) {
  return DeliverWhole(platform::EncodeCp932(SourceText(source, length)), output, capacity);
}

}  // namespace pimora
