#include "script/compiler/source/line_reader.h"

namespace pimora {
namespace {

// Keeps the read position, as far as the text still reaches.
void Shorten(RTMSourceStream& line, size_t length) {
  const int position = line.GetPosition();
  line = line.view().substr(0, length);
  line.SetPosition(position);
}

void CutTrailingWhiteSpace(RTMSourceStream& line) {
  size_t length = line.size();
  while (length > 0 && IsWhiteSpace(line[length - 1])) --length;
  Shorten(line, length);
}

// Whether the next physical line belongs to this one. Drops a backslash that says so.
bool TakeContinuation(RTMSourceStream& line) {
  if (line.empty()) return false;
  const char16_t last = line.view().back();
  if (last != u'\\') return last == u'(' || last == u'+' || last == u',';

  Shorten(line, line.size() - 1);
  line.SetPosition(0);
  return true;
}

}  // namespace

void CutComment(RTMSourceStream& line, const CompilerOptions& options) {
  line.SkipToChar(u';', options.SkipMode());
  if (line.AtEnd()) return;
  Shorten(line, static_cast<size_t>(line.GetPosition()));
  line.SetPosition(0);
}

// The search for a comment goes on from where it stopped, so a bracket that was opened on an
// earlier physical line does not hide the ';' of a later one.
void LineReader::ReadLogicalLine(RTMSourceStream& line, const CompilerOptions& options,
                                 bool cut_comments) {
  line = std::u16string_view();
  while (!source_.AtEnd()) {
    const int start = source_.GetPosition();
    source_.SkipLine();
    ++line_number_;
    line += source_.GetTextSince(start);

    if (cut_comments) CutComment(line, options);
    CutTrailingWhiteSpace(line);
    if (!TakeContinuation(line)) break;
  }
  line.SetPosition(0);
}

}  // namespace pimora
