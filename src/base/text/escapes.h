// Three ways to carry arbitrary content in plain text: backslash escapes, XML entities and Base64.
// Only Base64 can be malformed; the other decoders keep or drop what they do not understand.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "base/text/narrow_string.h"
#include "base/text/wide_string.h"

namespace pimora {

class EStreamBuffer;

// As in C string literals, except that "\x" takes at most three digits. Encoding escapes control
// characters, both quotes and the backslash.
void zamDecodeCEscapes(EWideString& text);
void zamEncodeCEscapes(EWideString& text);

// Decimal references and the names that FindXMLEntity knows. Anything else stays as it is.
void zamDecodeXMLEntities(EWideString& text);

// Replaces `output`. White space is escaped as well, because the XML reader drops much of it. With
// an `indent` of 0 or more, each escaped line feed inside the text is followed by a real line break
// and that many tabs.
inline constexpr int kNoLineBreaks = -1;
void zamEncodeXMLEntities(EWideString& output, std::u16string_view text, int indent = 0);

// The character for "lt", "gt", "quot", "amp" or "nbsp" (a plain space); otherwise 0.
char16_t FindXMLEntity(std::u16string_view name);

// Appends to `output`, where the bytes before a fault stay. White space may stand between groups,
// and padding ends the text.
ZAMError zamDecodeBase64(EStreamBuffer& output, std::string_view text);

// Replaces `output` with one padded line.
void zamEncodeBase64(EString& output, const void* data, size_t size);

}  // namespace pimora
