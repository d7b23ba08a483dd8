// A text stream that knows the script's syntax: its searches pass over quoted strings and bracketed
// groups whole, and "<=", "<<" and their kin are single tokens. The compiler reads source lines
// through it, and a script's String scans with it.
#pragma once

#include <memory>

#include "base/text/text_stream.h"

namespace pimora {

class RTMSourceStream : public EStreamWideString {
  ZAM_CLASS(RTMSourceStream, EStreamWideString);

  // Modes of SkipToChar and SkipToken.
  static constexpr int kPlainSearch = -1;  // Any negative mode: no nesting and no escapes.
  static constexpr int kNoEscapesInSingleQuotes = 2;

  using EStreamWideString::EStreamWideString;
  using EStreamWideString::operator=;

  void SkipToChar(char16_t wanted, int mode = 0) override;
  TokenKind ReadTokenKind() override;
  void SkipToken(int mode = 0) override;

  std::unique_ptr<RTMSourceStream> Duplicate() const {
    return std::make_unique<RTMSourceStream>(*this);
  }
};

}  // namespace pimora
