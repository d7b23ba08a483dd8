// Reads number and string literals, in the styles that the options select.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "script/compiler/source/options.h"
#include "script/object/object.h"
#include "script/object/source_stream.h"

namespace pimora {

struct NumberForm {
  int radix = 0;
  bool is_real = false;
};

// None if no number starts at the read position, which does not move.
std::optional<NumberForm> ScanNumberLiteral(RTMSourceStream& line, const CompilerOptions& options);

// These two read what ScanNumberLiteral found.
ZAMError ParseIntegerLiteral(int64_t& value, RTMSourceStream& line, int radix,
                             const CompilerOptions& options);
double ParseRealLiteral(RTMSourceStream& line, int radix, const CompilerOptions& options);

// The read position is on the opening `quote`.
ZAMError ParseStringLiteral(std::u16string& text, RTMSourceStream& line, char16_t quote,
                            const CompilerOptions& options);

// The value of `null`, `true` or `false`; null for any other word.
ValuePtr MakeNamedLiteral(std::u16string_view word);

}  // namespace pimora
