// Character classes and comparisons shared by narrow and wide text. All of them know ASCII only,
// and none depends on a locale. "White space" is any character up to and including the space.
#pragma once

#include <string_view>
#include <type_traits>

namespace pimora {

// The value of a character, never negative.
template <class Char>
constexpr unsigned CodeOf(Char ch) {
  return static_cast<std::make_unsigned_t<Char>>(ch);
}

template <class Char>
constexpr bool IsWhiteSpace(Char ch) {
  return CodeOf(ch) <= ' ';
}

template <class Char>
constexpr bool IsDecimalDigit(Char ch) {
  return ch >= '0' && ch <= '9';
}

template <class Char>
constexpr bool IsPathSeparator(Char ch) {
  return ch == '\\' || ch == '/';
}

template <class Char>
constexpr Char ToAsciiUpper(Char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<Char>(ch - 'a' + 'A') : ch;
}

template <class Char>
constexpr Char ToAsciiLower(Char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<Char>(ch - 'A' + 'a') : ch;
}

// 0 to 15, or -1 for a character that is no hexadecimal digit.
constexpr int zamHexDigitValue(int ch) {
  if (IsDecimalDigit(ch)) return ch - '0';
  const int upper = ToAsciiUpper(ch);
  return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

// Each gives the difference of the first characters that differ, as unsigned values, and reads no
// further than a NUL. The NoCase forms fold to upper case. A null text equals the empty text, and
// gives -1 or 1 against any other.
int zamCompareString(const char* a, const char* b);
int zamCompareString(std::string_view a, std::string_view b);
int zamCompareStringNoCase(const char* a, const char* b);
int zamCompareStringNoCase(std::string_view a, std::string_view b);
int zamCompareWideString(const char16_t* a, const char16_t* b);
int zamCompareWideString(std::u16string_view a, std::u16string_view b);
int zamCompareWideStringNoCase(const char16_t* a, const char16_t* b);
int zamCompareWideStringNoCase(std::u16string_view a, std::u16string_view b);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// `text` without the white space at its ends.
std::u16string_view TrimWhiteSpace(std::u16string_view text);

}  // namespace pimora
