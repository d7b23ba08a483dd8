// Typed values: numbers in attributes, and settings addressed by path.

#include <optional>

#include "base/text/escapes.h"
#include "base/text/text_stream.h"
#include "base/xml/description.h"

namespace pimora {
namespace {

constexpr int32_t kLargestDecimalMagnitude = 32768;
constexpr int kHexWidth = 8;
constexpr size_t kLongestAttributeValue = 32;

enum class Point { kEndsNumber, kAllowed };

// A number in an attribute, without its white space.
struct NumberText {
  // The sign is kept apart so that the digits can be added up as an unsigned magnitude first.
  bool negative = false;
  int radix = 10;
  EWideString digits;  // With at most one point.
};

// Empty when there is no digit, or one that does not fit the radix.
std::optional<NumberText> ScanNumber(const EWideString* value, Point point) {
  // The radix comes last, as a suffix, so digits are gathered as hexadecimal and judged against
  // the radix only at the end. "1AH" gives 26, while "1A" is refused because its digit 10 does not
  // fit radix 10. White space is skipped wherever it stands.
  if (value == nullptr) return std::nullopt;
  NumberText number;
  bool sign_allowed = true;
  int highest_digit = -1;
  for (const char16_t ch : *value) {
    if (const int digit = zamHexDigitValue(ch); digit >= 0) {
      highest_digit = std::max(highest_digit, digit);
      number.digits += ch;
      sign_allowed = false;
    } else if (ch == u'.' && point == Point::kAllowed) {
      number.digits += ch;
      // A second point ends the number. Where points are not allowed, the first one does, so
      // "12.5" reads as the integer 12.
      point = Point::kEndsNumber;
    } else if (sign_allowed && (ch == u'+' || ch == u'-')) {
      number.negative = ch == u'-';
      sign_allowed = false;
    } else if (!IsWhiteSpace(ch)) {
      // Any other character ends the scan, but only H and O change the radix: "17O" is 15, and
      // "19O" is refused for its 9.
      if (ToAsciiUpper(ch) == u'H') number.radix = 16;
      if (ToAsciiUpper(ch) == u'O') number.radix = 8;
      break;
    }
  }
  if (highest_digit < 0 || highest_digit >= number.radix) return std::nullopt;
  return number;
}

// Beyond 32768 either way, the text is the 32-bit pattern in hexadecimal with the H that
// ScanNumber looks for. -40000 is FFFF63C0, written as 0FFFF63C0H, and GetAttrInteger turns it
// back into -40000.
EWideString IntegerText(int32_t value) {
  if (value >= -kLargestDecimalMagnitude && value <= kLargestDecimalMagnitude) {
    return EWideString(value);
  }
  // A number must start with a decimal digit.
  const EWideString digits(static_cast<unsigned>(value), kHexWidth);
  return (IsDecimalDigit(digits[0]) ? u"" : u"0") + digits + u'H';
}

// Line breaks and tabs lie below the blank, so text with several lines is refused whatever its
// length.
bool FitsAttribute(std::u16string_view text) {
  return text.size() <= kLongestAttributeValue &&
         std::ranges::none_of(text, [](char16_t ch) { return ch < u' '; });
}

}  // namespace

int32_t EDescription::GetAttrInteger(View name, int32_t default_value) const {
  const std::optional<NumberText> number =
      ScanNumber(attributes_.FindTag(name), Point::kEndsNumber);
  if (!number) return default_value;
  // Unsigned arithmetic wraps instead of overflowing, which patterns such as 0FFFFFFFFH need in
  // order to come out as -1. Decimal text that is too large wraps as well: 4294967297 gives 1.
  uint32_t value = 0;
  for (const char16_t ch : number->digits) {
    value =
        value * static_cast<uint32_t>(number->radix) + static_cast<uint32_t>(zamHexDigitValue(ch));
  }
  return static_cast<int32_t>(number->negative ? 0 - value : value);
}

double EDescription::GetAttrReal(View name, double default_value) const {
  const std::optional<NumberText> number = ScanNumber(attributes_.FindTag(name), Point::kAllowed);
  if (!number) return default_value;
  // The digits no longer carry their suffix, so the radix has to be passed along.
  const double magnitude = EStreamWideString(number->digits).GetReal(number->radix);
  return number->negative ? -magnitude : magnitude;
}

uint32_t EDescription::GetAttrHex(View name, uint32_t default_value) const {
  const EWideString* text = attributes_.FindTag(name);
  if (text == nullptr) return default_value;
  // Stays empty until a digit is seen, which tells "0" from text without digits; that text gives
  // kNoHexValue, not the default. Past eight digits the leading ones drop out: "123456789" gives
  // 23456789 in hexadecimal.
  std::optional<uint32_t> value;
  for (const char16_t ch : *text) {
    if (IsWhiteSpace(ch)) continue;
    const int digit = zamHexDigitValue(ch);
    if (digit < 0) break;
    value = value.value_or(0) * 16 + static_cast<uint32_t>(digit);
  }
  return value.value_or(kNoHexValue);
}

void EDescription::SetAttrInteger(View name, int32_t value) {
  SetAttrString(name, IntegerText(value));
}

void EDescription::SetAttrReal(View name, double value) { SetAttrString(name, EWideString(value)); }

// Written without the H suffix, so it has to be read with GetAttrHex; GetAttrInteger would take
// the digits "10" for ten, not sixteen.
void EDescription::SetAttrHex(View name, uint32_t value) {
  SetAttrString(name, EWideString(value, kHexWidth));
}

EWideString EDescription::GetValueString(View path, View name, View default_value) const {
  const EDescription* node = FindPath(path);
  if (node == nullptr) return default_value;
  // The attribute wins over a child element of the same name, which is why SetValueString must not
  // leave an old attribute beside a new element.
  const EWideString* attribute = node->attributes_.FindTag(name);
  return attribute != nullptr ? *attribute : node->GetElementText(name, default_value);
}

int32_t EDescription::GetValueInteger(View path, View name, int32_t default_value) const {
  EStreamWideString text = GetValueString(path, name);
  // Asked first, so that text which is no number gives the default and is not mistaken for a real
  // zero.
  if (text.GetNumberRadix() == EStreamWideString::kNoNumber) return default_value;
  return static_cast<int32_t>(text.GetInteger());
}

double EDescription::GetValueReal(View path, View name, double default_value) const {
  EStreamWideString text = GetValueString(path, name);
  return text.GetNumberRadix() == EStreamWideString::kNoNumber ? default_value : text.GetReal();
}

ZAMError EDescription::GetValueBinary(EStreamBuffer& buffer, View path, View name) const {
  return zamDecodeBase64(buffer, EString(GetValueString(path, name)));
}

void EDescription::SetValueString(View path, View name, View text) {
  EDescription* node = FindOrCreatePath(path);
  // Stored before the other form is removed, in which `text` may lie.
  if (FitsAttribute(text)) {
    node->SetAttrString(name, text);
    node->RemoveValueElement(name);
  } else if (node->SetElementText(name, text).Succeeded()) {
    node->RemoveAttribute(name);
  } else {
    // The fallback when the element cannot take the text: it becomes an attribute whatever its
    // length, and lookups find that first.
    node->SetAttrString(name, text);
  }
}

// An element that has attributes stays, since it holds values of its own.
void EDescription::RemoveValueElement(View name) {
  const int index = FindElement(0, name);
  EDescription* element = GetElementAt(index);
  // A value element has its text as its single child at most. More children mean that it is
  // structure, and it is left alone.
  if (element == nullptr || element->GetElementCount() > 1) return;
  // Done before the attribute check, so that an element kept for its attributes loses the old
  // text.
  element->DeleteAllElements();
  if (element->GetAttributeCount() == 0) DeleteElementAt(index);
}

void EDescription::SetValueInteger(View path, View name, int32_t value) {
  SetValueString(path, name, IntegerText(value));
}

void EDescription::SetValueReal(View path, View name, double value) {
  SetValueString(path, name, EWideString(value));
}

// Base64 makes four characters of three bytes, so data of 25 bytes or more exceeds the 32
// characters of an attribute and goes into an element.
void EDescription::SetValueBinary(View path, View name, const void* data, size_t size) {
  EString text;
  zamEncodeBase64(text, data, size);
  SetValueString(path, name, EWideString(text));
}

}  // namespace pimora
