// Whole texts between UTF-16 and the five encodings that files and peers use.
//
// Conversion is lenient and alike on every system: what an encoding lacks becomes '?', and
// malformed bytes decode to something rather than fail. Byte-order marks are ordinary characters.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/text/narrow_string.h"
#include "base/text/wide_string.h"

namespace pimora {

// Scripts and settings hold these values.
enum class ZAMTextEncoding : int {
  kUnknown = -1,
  kShiftJIS = 0,
  kUTF8 = 1,
  kISO2022JP = 2,
  kEUCJP = 3,
  kUTF16 = 4,  // Little-endian.
};

// "shift_jis", "utf-8", "iso-2022-jp", "euc-jp" or "utf-16", in any case. Every other name means
// Shift_JIS.
ZAMTextEncoding zamGetEncodingIndex(std::string_view name);
ZAMTextEncoding zamGetEncodingIndex(std::u16string_view name);

// Null for UTF-16, which a single-byte declaration cannot announce, and for invalid values.
const char* zamGetEncodingName(ZAMTextEncoding encoding);

// Never answers UTF-16. Text that fits all candidates, such as plain ASCII, counts as Shift_JIS.
ZAMTextEncoding zamDetectTextEncoding(std::string_view bytes);

// Both replace the output. They fail, and leave it alone, only for an invalid encoding or a text
// too large for a string.
ZAMError zamDecodeText(EWideString& output, std::string_view bytes, ZAMTextEncoding encoding);
ZAMError zamEncodeText(EString& output, std::u16string_view text, ZAMTextEncoding encoding);

}  // namespace pimora
