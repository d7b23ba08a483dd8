// If and For lines are cut at their words (Then, To, Step...) before any part is compiled, since an
// expression would take such a word for an operator.
#pragma once

#include <string_view>

#include "script/compiler/source/options.h"
#include "script/object/source_stream.h"

namespace pimora {

struct Clause {
  std::u16string_view text;       // With the white space around it.
  std::u16string_view next_word;  // Empty at the end of the line.
};

// Reads up to the next token outside strings and brackets that `is_word` accepts, and past it.
template <class Predicate>
Clause ReadClause(RTMSourceStream& line, const CompilerOptions& options, Predicate is_word) {
  const int start = line.GetPosition();
  while (!line.IsEndOfStream()) {
    const std::u16string_view text = line.GetTextSince(start);
    const int token_start = line.GetPosition();
    line.SkipToken(options.SkipMode());
    if (const auto token = line.GetTextSince(token_start); is_word(token)) return {text, token};
  }
  return {line.GetTextSince(start), {}};
}

}  // namespace pimora
