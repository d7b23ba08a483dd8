// The line of a For statement, cut into the texts that the loop's code is made from.
//
//   For i := start      [To n | Until c | While c] [Step n | By expression]
//   For x | array[i]    [From start] and the same clauses
//   For                 [Until c | While c] [By expression]
#pragma once

#include <string_view>

#include "base/error.h"
#include "script/object/source_stream.h"

namespace pimora {

class Compilation;

// Views of the line. Whatever was not written is empty.
struct ForClauses {
  std::u16string_view variable;  // The counter, or the index into the array.
  std::u16string_view element;   // Bound to each element of the array in turn.
  std::u16string_view array;

  std::u16string_view from;
  std::u16string_view to;
  std::u16string_view until;
  std::u16string_view while_true;
  std::u16string_view step;
  std::u16string_view by;
};

// Reads from after the keyword to the end of the line.
ZAMError ParseForClauses(ForClauses& clauses, Compilation& state, RTMSourceStream& line);

}  // namespace pimora
