/*
 * Decodes code page 932 bytes straight into the string's own buffer, then cuts the length to the
 * units written.
 */
#include "base/text/wide_string.h"

#include "platform/text/cp932.h"

namespace pimora {

EWideString& EWideString::operator=(std::string_view text) {
  if (char16_t* buffer = GetBuffer(text.size())) {
    SetLength(static_cast<int>(platform::DecodeCp932(text, buffer)));
  }
  return *this;
}

}  // namespace pimora
