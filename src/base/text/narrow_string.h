// EString: text in code page 932, for the places where a file format, a protocol or a plug-in
// stores narrow text. It also serves as a counted string of raw bytes. Most of its operations are
// those of EStringBase.
#pragma once

#include "base/text/string_base.h"

namespace pimora {

class EString : public EStringBase<char> {
 public:
  ZAM_CLASS(EString, ZAMObject);

  // What ParseInteger gives for a text without digits.
  static constexpr int32_t kNoInteger = INT32_MIN;

  using EStringBase::EStringBase;
  EString() noexcept = default;

  // From UTF-16; characters outside the code page become '?'.
  explicit EString(std::u16string_view text) { *this = text; }
  explicit EString(const char16_t* text, int length = -1) { *this = ViewOf(text, length); }
  EString& operator=(std::u16string_view text);
  EString& operator=(const char16_t* text) { return *this = ViewOf(text); }

  EString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  EString& operator=(const std::string& text) { return *this = std::string_view(text); }
  EString& operator=(const char* text) { return *this = ViewOf(text); }

  // Reads digits up to the first other visible character, passing over white space and non-ASCII
  // bytes even between them, and wraps at 32 bits. `invalid` tells whether there was no digit, or
  // one too large for the radix.
  int32_t ParseInteger(int radix = 10, bool sign_allowed = true, bool* invalid = nullptr) const;
};

}  // namespace pimora

template <>
struct std::hash<pimora::EString> : pimora::StringHash {};
