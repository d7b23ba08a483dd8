/*
 * Adjusts two scanning steps of the text stream, so that XML names stay whole and quoted values
 * can contain their own quote.
 */
#include "base/xml/xml_stream.h"

#include "base/xml/description.h"

namespace pimora {

// A backslash is passed together with the character after it, so after two backslashes a quote
// does end the value.
void EXMLStreamWideString::SkipToChar(char16_t ch, int mode) {
  if (mode != static_cast<int>(XMLMode::kBackslashes) || (ch != u'"' && ch != u'\'')) {
    EStreamWideString::SkipToChar(ch, mode);
    return;
  }
  while (!AtEnd() && PeekChar() != ch) Advance(PeekChar() == u'\\' ? 2 : 1);
}

TokenKind EXMLStreamWideString::ReadTokenKind() {
  const TokenKind kind = EStreamWideString::ReadTokenKind();
  if (kind == TokenKind::kWord) {
    SkipWhile(
        [](char16_t ch) { return ch == u'-' || ch == u'.' || ch == u':' || IsWordCharacter(ch); });
  }
  return kind;
}

}  // namespace pimora
