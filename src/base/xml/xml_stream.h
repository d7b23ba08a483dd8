// The text stream that XML is parsed from: names such as "x.y-z:w" are single words, and in
// backslash mode an escaped quote does not end a value.
#pragma once

#include "base/text/text_stream.h"

namespace pimora {

class EXMLStreamWideString : public EStreamWideString {
 public:
  using EStreamWideString::EStreamWideString;
  using EStreamWideString::operator=;

  // `mode` is the value of an XMLMode.
  void SkipToChar(char16_t ch, int mode = 0) override;
  TokenKind ReadTokenKind() override;
};

}  // namespace pimora
