// Single characters in the Japanese encodings.
//
// The pivot is the JIS code: row in the high byte and cell in the low byte, both 0x21 to 0x7E.
// Codes below 0x100 are single bytes: ASCII, and half-width katakana from 0xA1 to 0xDF. Shift_JIS
// and EUC-JP are arithmetic on JIS codes; UTF-16 needs a table.
//
// This Shift_JIS is plain JIS X 0208 and not code page 932: it lacks the vendor characters and maps
// a few signs differently. EString and EWideString convert through the code page.
#pragma once

#include <cstdint>

namespace pimora {

// None of the four validates its argument.
uint16_t zamShiftJISToJIS(uint16_t code);
uint16_t zamJISToShiftJIS(uint16_t code);
uint16_t zamEUCToJIS(uint16_t code);
uint16_t zamJISToEUC(uint16_t code);

// Both give -1 for a character that the other side lacks.
int zamJISToUnicode(uint16_t code);
int zamUnicodeToJIS(char16_t unit);

// Texts, with '?' for what cannot be converted. A length of -1 measures the source and converts its
// terminator too. Both stop when the output is full and give the count written; without an output
// they give the count needed.
int zamShiftJISStringToUnicode(const char* source, int length, char16_t* output, int capacity);
int zamUnicodeStringToShiftJIS(const char16_t* source, int length, char* output, int capacity);

// The same through code page 932, except that an output that is too small gives 0.
int zamAnsiToWide(const char* source, int length, char16_t* output, int capacity);
int zamWideToAnsi(const char16_t* source, int length, char* output, int capacity);

constexpr bool IsShiftJISLeadByte(unsigned byte) {
  return (byte >= 0x80 && byte <= 0x9F) || byte >= 0xE0;
}

}  // namespace pimora
