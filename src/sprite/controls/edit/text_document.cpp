/*
 * Keeps a text, the advance of each character and the lines they break into, and converts between
 * positions, lines and pixels. Insert() and Erase() change text and advances together but leave
 * the lines alone, so a caller edits, then calls Wrap(), and only then asks about lines. Wrap()
 * drops the lines from a little above the change and calls TakeLine() until the text is used up.
 */
#include "sprite/controls/edit/text_document.h"

#include <algorithm>
#include <numeric>

#include "image/geometry.h"

namespace pimora {
namespace {

// However narrow the field, a line is not broken before it has this many characters.
constexpr int32_t kShortestFullLine = 2;
// A line may end one character early, so it depends on the start of the next two.
constexpr int32_t kLinesAffectedAbove = 2;

size_t Index(int32_t value) { return static_cast<size_t>(value); }

}  // namespace

std::u16string_view TextDocument::Text(int32_t from, int32_t to) const {
  const int32_t first = std::clamp(std::min(from, to), 0, Length());
  const int32_t end = std::clamp(std::max(from, to), 0, Length());
  return Text().substr(Index(first), Index(end - first));
}

char16_t TextDocument::CharacterAt(int32_t position) const {
  return position >= 0 && position < Length() ? text_[Index(position)] : u'\0';
}

int32_t TextDocument::AdvanceAt(int32_t position) const {
  return position >= 0 && position < Length() ? advances_[Index(position)] : 0;
}

// `advances` needs one entry for each character, or the two containers no longer match index by
// index. The position is not clamped here, nor is the range in Erase().
void TextDocument::Insert(int32_t position, std::u16string_view text,
                          std::span<const int32_t> advances) {
  text_.insert(Index(position), text);
  advances_.insert(advances_.begin() + position, advances.begin(), advances.end());
}

void TextDocument::Erase(int32_t from, int32_t to) {
  text_.erase(text_.begin() + from, text_.begin() + to);
  advances_.erase(advances_.begin() + from, advances_.begin() + to);
}

int32_t TextDocument::Wrap(int32_t changed, const WrapRules& rules) {
  const int32_t kept = std::max(std::min(changed, LineCount()) - kLinesAffectedAbove, 0);
  lines_.resize(Index(kept));
  for (int32_t start = kept > 0 ? lines_.back().end : 0; start < Length();) {
    start = lines_.emplace_back(TakeLine(start, rules)).end;
  }
  return kept;
}

TextDocument::Line TextDocument::TakeLine(int32_t start, const WrapRules& rules) {
  const auto may_start_line = [&](int32_t position) {
    return rules.no_line_start.find(CharacterAt(position)) == std::u16string_view::npos;
  };

  int32_t end = start;
  for (int32_t x = 0; end < Length(); ++end) {
    if (CharacterAt(end) == u'\n') return {start, end + 1, x};
    if (CharacterAt(end) == u'\t') {
      // With stops every 32 pixels, a tab at x = 40 gets 24 and one at x = 32 a full 32. This
      // depends on where the line starts, so wrapping has to write it anew.
      advances_[Index(end)] =
          rules.tab_width > 0 ? rules.tab_width - x % rules.tab_width : rules.tab_advance;
    }
    x = SaturateCoordinate(int64_t{x} + AdvanceAt(end));
    if (x > rules.width && end - start >= kShortestFullLine) {
      // At a width of 30 and advances of 10, the fourth character overflows. If it may not start a
      // line but the third may, both move down. The minimum length leaves at least one character
      // behind, so Wrap() makes progress.
      if (!may_start_line(end) && may_start_line(end - 1)) --end;
      break;
    }
  }
  return {start, end, Measure(start, end)};
}

int32_t TextDocument::Measure(int32_t from, int32_t to) const {
  return SaturateCoordinate(
      std::accumulate(advances_.begin() + from, advances_.begin() + to, int64_t{0}));
}

TextDocument::Line TextDocument::LineAt(int32_t index) const {
  return index >= 0 && index < LineCount() ? lines_[Index(index)] : Line{Length(), Length()};
}

std::u16string_view TextDocument::LineText(int32_t index) const {
  const Line line = LineAt(index);
  return Text(line.start, line.end);
}

bool TextDocument::StartsHardLine(int32_t index) const {
  return index <= 0 || LineText(index - 1).ends_with(u'\n');
}

int32_t TextDocument::LineOfPosition(int32_t position) const {
  // The first line that ends behind the position, so a position at a wrap belongs to the lower
  // line. The end of the text finds none and falls back to the last line, unless that ends in a
  // break or there are no lines.
  const auto line = std::ranges::upper_bound(lines_, position, {}, &Line::end);
  const auto index = static_cast<int32_t>(line - lines_.begin());
  return index == LineCount() && !StartsHardLine(index) ? index - 1 : index;
}

int32_t TextDocument::WidestLine() const {
  return lines_.empty() ? 0 : std::ranges::max(lines_, {}, &Line::width).width;
}

int32_t TextDocument::XOfPosition(int32_t position) const {
  position = std::clamp(position, 0, Length());
  return Measure(LineAt(LineOfPosition(position)).start, position);
}

int32_t TextDocument::PositionAt(int32_t line_index, int32_t x) const {
  const Line line = LineAt(std::max(std::min(line_index, LineCount() - 1), 0));
  for (int32_t position = line.start; position < line.end; ++position) {
    if (CharacterAt(position) == u'\n') return position;
    const int32_t advance = AdvanceAt(position);
    // For an advance of 10, x up to 6 gives the left side of the character and 7 the right side.
    if (x < advance) return x > advance / 2 + 1 ? position + 1 : position;
    x -= advance;
  }
  return line.end;
}

}  // namespace pimora
