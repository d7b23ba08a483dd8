// EWideString: UTF-16 text, the engine's string for everything that people read: names, paths,
// messages and script text. Most of its operations are those of EStringBase.
#pragma once

#include "base/text/string_base.h"

namespace pimora {

class EWideString : public EStringBase<char16_t> {
 public:
  ZAM_CLASS(EWideString, ZAMObject);

  using EStringBase::EStringBase;
  EWideString() noexcept = default;

  // From code page 932. Source files are UTF-8, so write literals as u"...".
  explicit EWideString(std::string_view text) { *this = text; }
  explicit EWideString(const char* text, int length = -1) { *this = ViewOf(text, length); }
  EWideString& operator=(std::string_view text);
  EWideString& operator=(const char* text) { return *this = ViewOf(text); }

  EWideString& operator=(std::u16string_view text) {
    Assign(text);
    return *this;
  }
  EWideString& operator=(const std::u16string& text) { return *this = std::u16string_view(text); }
  EWideString& operator=(const char16_t* text) { return *this = ViewOf(text); }
};

}  // namespace pimora

template <>
struct std::hash<pimora::EWideString> : pimora::StringHash {};
