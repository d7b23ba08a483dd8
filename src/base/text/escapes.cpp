#include "base/text/escapes.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/io/stream_buffer.h"

namespace pimora {
namespace {

constexpr size_t kNone = std::u16string_view::npos;

// Letter i stands for character i. The encoder uses only the first six.
constexpr std::u16string_view kEscapeLetters = u"\"'\\nrtvbaf";
constexpr std::u16string_view kEscapedCharacters = u"\"'\\\n\r\t\v\b\a\f";
constexpr size_t kEncodedLetterCount = 6;
constexpr size_t kMaxEscapeDigits = 3;

struct Entity {
  std::u16string_view name;
  char16_t character;
};

constexpr Entity kEntities[] = {
    {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"amp", u'&'}, {u"nbsp", u' '},
};

constexpr std::string_view kBase64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Padding = '=';
constexpr size_t kBase64GroupDigits = 4;
constexpr size_t kBase64GroupBytes = 3;

// -1 for a byte outside the alphabet.
constexpr std::array<int8_t, 256> kBase64Values = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (size_t i = 0; i < kBase64Digits.size(); ++i) {
    values[CodeOf(kBase64Digits[i])] = static_cast<int8_t>(i);
  }
  values[CodeOf(kBase64Padding)] = 0;
  return values;
}();

// Consumes up to `max_digits` digits and gives the low 16 bits of their value.
char16_t TakeCharacterCode(std::u16string_view& text, int radix, size_t max_digits) {
  char16_t code = 0;
  for (; max_digits > 0 && !text.empty(); --max_digits) {
    const int digit = zamHexDigitValue(text.front());
    if (digit < 0 || digit >= radix) break;
    code = static_cast<char16_t>(code * radix + digit);
    text.remove_prefix(1);
  }
  return code;
}

// Consumes what follows a backslash, which is at least one character.
char16_t TakeEscape(std::u16string_view& text) {
  const char16_t first = text.front();
  if (first >= u'0' && first <= u'7') return TakeCharacterCode(text, 8, kMaxEscapeDigits);
  text.remove_prefix(1);
  if (first == u'x') return TakeCharacterCode(text, 16, kMaxEscapeDigits);
  const size_t letter = kEscapeLetters.find(first);
  return letter != kNone ? kEscapedCharacters[letter] : first;
}

std::optional<char16_t> ResolveEntity(std::u16string_view name) {
  name = TrimWhiteSpace(name);
  if (name.size() > 1 && name[0] == u'#' && IsDecimalDigit(name[1])) {
    name.remove_prefix(1);
    return TakeCharacterCode(name, 10, name.size());
  }
  const char16_t character = FindXMLEntity(name);
  return character != 0 ? std::optional(character) : std::nullopt;
}

// Copies `text`, which ends just before a semicolon, and replaces the first entity found in it.
void AppendWithEntity(EWideString& output, std::u16string_view text) {
  // Cut once here, so that many ampersands before much white space cost no more than few.
  std::u16string_view trimmed = text;
  while (!trimmed.empty() && IsWhiteSpace(trimmed.back())) trimmed.remove_suffix(1);

  for (size_t start = text.find(u'&'); start != kNone; start = text.find(u'&', start + 1)) {
    if (const std::optional<char16_t> character = ResolveEntity(trimmed.substr(start + 1))) {
      output += text.substr(0, start);
      output += *character;
      return;
    }
  }
  output += text;
  output += u';';
}

}  // namespace

void zamDecodeCEscapes(EWideString& text) {
  if (text.Find(u'\\') < 0) return;
  EWideString result;
  for (std::u16string_view rest = text; !rest.empty();) {
    const char16_t ch = rest.front();
    rest.remove_prefix(1);
    if (ch != u'\\') {
      result += ch;
    } else if (!rest.empty()) {
      result += TakeEscape(rest);
    }
  }
  text = std::move(result);
}

void zamEncodeCEscapes(EWideString& text) {
  EWideString result;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (const size_t letter = kEscapedCharacters.find(ch); letter < kEncodedLetterCount) {
      result += u'\\';
      result += kEscapeLetters[letter];
    } else if (ch < u' ') {
      // A full three digits keep the decoder from taking in a digit that follows.
      const int width = zamHexDigitValue(text[i + 1]) >= 0 ? 3 : 2;
      result += u"\\x" + EWideString(CodeOf(ch), width);
    } else {
      result += ch;
    }
  }
  text = std::move(result);
}

char16_t FindXMLEntity(std::u16string_view name) {
  const Entity* entity = std::ranges::find(kEntities, name, &Entity::name);
  return entity != std::end(kEntities) ? entity->character : u'\0';
}

void zamDecodeXMLEntities(EWideString& text) {
  if (text.Find(u'&') < 0) return;
  EWideString result;
  std::u16string_view rest = text;
  for (size_t end = rest.find(u';'); end != kNone; end = rest.find(u';')) {
    AppendWithEntity(result, rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  result += rest;
  text = std::move(result);
}

void zamEncodeXMLEntities(EWideString& output, std::u16string_view text, int indent) {
  EWideString result;
  result.AllocateBuffer(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    const Entity* entity = std::ranges::find(kEntities, ch, &Entity::character);
    if (IsWhiteSpace(ch)) {
      result += u"&#" + EWideString(int{ch}) + u';';
    } else if (entity != std::end(kEntities)) {
      result += EWideString(u'&') + entity->name + u';';
    } else {
      result += ch;
    }
    if (ch == u'\n' && indent >= 0 && i + 1 < text.size()) {
      result += u"\r\n" + EWideString(u'\t').Repeat(indent);
    }
  }
  output = std::move(result);
}

ZAMError zamDecodeBase64(EStreamBuffer& output, std::string_view text) {
  for (;; text.remove_prefix(kBase64GroupDigits)) {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    if (text.empty()) return zamErrSuccess;
    if (text.size() < kBase64GroupDigits) return zamErrGeneral;

    unsigned bits = 0;
    size_t padding = 0;
    for (const char digit : text.substr(0, kBase64GroupDigits)) {
      const int8_t value = kBase64Values[CodeOf(digit)];
      if (value < 0) return zamErrGeneral;
      bits = bits << 6 | static_cast<unsigned>(value);
      if (digit == kBase64Padding) ++padding;
    }
    const uint8_t bytes[] = {static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                             static_cast<uint8_t>(bits)};
    output.Write(bytes, kBase64GroupBytes - std::min<size_t>(padding, 2));
    if (padding > 0) return zamErrSuccess;
  }
}

void zamEncodeBase64(EString& output, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  EString result;
  result.AllocateBuffer((size / kBase64GroupBytes + 1) * kBase64GroupDigits);
  for (size_t start = 0; start < size; start += kBase64GroupBytes) {
    const size_t count = std::min(kBase64GroupBytes, size - start);
    unsigned bits = 0;
    for (size_t i = 0; i < kBase64GroupBytes; ++i) {
      bits = bits << 8 | (i < count ? bytes[start + i] : 0u);
    }
    for (size_t i = 0; i < kBase64GroupDigits; ++i) {
      result += i <= count ? kBase64Digits[bits >> (18 - 6 * i) & 0x3F] : kBase64Padding;
    }
  }
  output = std::move(result);
}

}  // namespace pimora
