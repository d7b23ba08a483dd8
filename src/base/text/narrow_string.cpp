#include "base/text/narrow_string.h"

#include "platform/text/cp932.h"

namespace pimora {

EString& EString::operator=(std::u16string_view text) {
  if (char* buffer = GetBuffer(2 * text.size())) {
    SetLength(static_cast<int>(platform::EncodeCp932(text, buffer)));
  }
  return *this;
}

int32_t EString::ParseInteger(int radix, bool sign_allowed, bool* invalid) const {
  uint32_t value = 0;
  bool negative = false;
  bool has_digits = false;
  bool digit_too_large = false;
  for (const char ch : view()) {
    const int digit = zamHexDigitValue(ch);
    if (digit >= 0) {
      digit_too_large = digit >= radix;
      if (digit_too_large) break;
      value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
      has_digits = true;
      sign_allowed = false;
    } else if (sign_allowed && (ch == '+' || ch == '-')) {
      negative = ch == '-';
      sign_allowed = false;
    } else if (static_cast<signed char>(ch) > ' ') {
      break;
    }
  }
  if (invalid != nullptr) *invalid = digit_too_large || !has_digits;
  if (!has_digits) return kNoInteger;
  return static_cast<int32_t>(negative ? 0 - value : value);
}

}  // namespace pimora
