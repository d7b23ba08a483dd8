/*
 * Moves a text stream past quoted strings and bracketed groups as units. SkipToken steps over an
 * opener and has SkipToChar find its closer, while any other character goes to ReadTokenKind.
 */
#include "script/object/source_stream.h"

#include <string>

namespace pimora {
namespace {

bool IsQuote(char16_t character) { return character == u'"' || character == u'\''; }

// 0 for a character that opens nothing.
char16_t CloserOf(char16_t opener) {
  switch (opener) {
    case u'(':
      return u')';
    case u'[':
      return u']';
    case u'{':
      return u'}';
    default:
      return IsQuote(opener) ? opener : 0;
  }
}

}  // namespace

void RTMSourceStream::SkipToChar(char16_t wanted, int mode) {
  if (mode < 0) return SkipWhile([wanted](char16_t character) { return character != wanted; });

  // Searching for ")" in "a[)]b)", "[" adds "]", so the first ")" matches nothing; "]" removes
  // itself and the last ")" ends the search, with the stream still on it.
  std::u16string awaited(1, wanted);  // The innermost open group's closer is last.
  for (; !AtEnd(); Advance()) {
    const char16_t character = PeekChar();
    const char16_t closer = awaited.back();
    // Tested before openers, since a quote is its own closer.
    if (character == closer) {
      awaited.pop_back();
      if (awaited.empty()) return;
    } else if (!IsQuote(closer)) {
      if (const char16_t inner = CloserOf(character)) awaited.push_back(inner);
    } else if (character == u'\\' && !(closer == u'\'' && (mode & kNoEscapesInSingleQuotes))) {
      // Steps onto the escaped character, which the loop then passes unexamined.
      Advance();
    }
  }
}

TokenKind RTMSourceStream::ReadTokenKind() {
  const char16_t first = PeekChar();
  if (first != u'<' && first != u'>') return EStreamWideString::ReadTokenKind();
  Advance();
  if (PeekChar() == first) Advance();
  if (PeekChar() == u'=') Advance();
  return TokenKind::kSingle;
}

void RTMSourceStream::SkipToken(int mode) {
  const char16_t closer = CloserOf(PeekChar());
  if (closer == 0) {
    ReadTokenKind();
    return;
  }
  // Without this step a quote would match itself at once.
  Advance();
  SkipToChar(closer, mode);
  Advance();
}

}  // namespace pimora
