// The Japanese character sets, as the operating system knows them.
//
// Code page 932 is the engine's "ANSI" code page: Shift_JIS with the NEC and IBM extensions. It is
// what narrow text means wherever a file, a protocol or a plug-in names no encoding. Conversion
// never fails, and the tables behind it are filled a page at a time, as characters are met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pimora::platform {

// Whether `byte` opens a double-byte character.
constexpr bool IsCp932LeadByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return (value >= 0x81 && value <= 0x9F) || (value >= 0xE0 && value <= 0xFC);
}

// Bytes that form no character become U+30FB. The first form returns the number of units written,
// which is at most text.size().
size_t DecodeCp932(std::string_view text, char16_t* out);
std::u16string DecodeCp932(std::string_view text);

// Units outside the code page become '?'. The first form returns the number of bytes written, which
// is at most 2 * text.size().
size_t EncodeCp932(std::u16string_view text, char* out);
std::string EncodeCp932(std::u16string_view text);

// The two 94 x 94 kanji sets. A code holds the row in its high byte and the cell in its low byte,
// both counted from 0x21.
enum class JisCharacterSet { kX0208, kX0212 };

// Stores the character of every code in `characters[code]`, or 0 where the set assigns none.
// `characters` has kJisCodeLimit entries.
inline constexpr size_t kJisCodeLimit = 0x7F00;
void ListJisCharacters(JisCharacterSet set, char16_t* characters);

}  // namespace pimora::platform
