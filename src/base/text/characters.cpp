#include "base/text/characters.h"

#include <algorithm>

namespace pimora {
namespace {

enum class Case { kExact, kIgnored };

template <Case kCase, class Char>
int CompareTexts(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  const auto code_at = [](std::basic_string_view<Char> text, size_t index) {
    const Char ch = index < text.size() ? text[index] : Char{};
    return static_cast<int>(CodeOf(kCase == Case::kIgnored ? ToAsciiUpper(ch) : ch));
  };
  for (size_t i = 0;; ++i) {
    const int left = code_at(a, i);
    const int right = code_at(b, i);
    if (left != right || left == 0) return left - right;
  }
}

template <Case kCase, class Char>
int CompareTexts(const Char* a, const Char* b) {
  if (a == nullptr) return b != nullptr && *b != 0 ? -1 : 0;
  if (b == nullptr) return *a != 0 ? 1 : 0;
  return CompareTexts<kCase>(std::basic_string_view<Char>(a), std::basic_string_view<Char>(b));
}

template <class Char>
bool SameLetter(Char a, Char b) {
  return ToAsciiUpper(a) == ToAsciiUpper(b);
}

}  // namespace

int zamCompareString(const char* a, const char* b) { return CompareTexts<Case::kExact>(a, b); }

int zamCompareString(std::string_view a, std::string_view b) {
  return CompareTexts<Case::kExact>(a, b);
}

int zamCompareStringNoCase(const char* a, const char* b) {
  return CompareTexts<Case::kIgnored>(a, b);
}

int zamCompareStringNoCase(std::string_view a, std::string_view b) {
  return CompareTexts<Case::kIgnored>(a, b);
}

int zamCompareWideString(const char16_t* a, const char16_t* b) {
  return CompareTexts<Case::kExact>(a, b);
}

int zamCompareWideString(std::u16string_view a, std::u16string_view b) {
  return CompareTexts<Case::kExact>(a, b);
}

int zamCompareWideStringNoCase(const char16_t* a, const char16_t* b) {
  return CompareTexts<Case::kIgnored>(a, b);
}

int zamCompareWideStringNoCase(std::u16string_view a, std::u16string_view b) {
  return CompareTexts<Case::kIgnored>(a, b);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, SameLetter<char>);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return std::ranges::equal(a, b, SameLetter<char16_t>);
}

std::u16string_view TrimWhiteSpace(std::u16string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace pimora
