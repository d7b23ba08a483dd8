// Cuts a source into logical lines. A physical line goes on into the next one if it ends in '(',
// '+' or ',', or in a backslash, which is dropped. A comment runs from ';' to the end of its line.
#pragma once

#include "script/compiler/source/options.h"
#include "script/object/source_stream.h"

namespace pimora {

class LineReader {
 public:
  explicit LineReader(RTMSourceStream& source) : source_(source) {}

  // That of the next logical line's first physical line, counted from 1.
  int NextLineNumber() const { return line_number_; }

  // Replaces `line` and rewinds it. White space at its end is dropped.
  void ReadLogicalLine(RTMSourceStream& line, const CompilerOptions& options, bool cut_comments);

 private:
  RTMSourceStream& source_;
  int line_number_ = 1;
};

// Looks from the read position for a ';' outside strings and brackets. If there is one the line
// ends before it and is rewound; otherwise the position is left at the end.
void CutComment(RTMSourceStream& line, const CompilerOptions& options);

}  // namespace pimora
