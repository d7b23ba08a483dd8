// The text of an edit field, measured and broken into display lines. It knows nothing of fonts or
// sprites: whoever inserts a character says how wide it is.
//
// A position lies between two characters, from 0 to the length. A line break is the one character
// '\n' and belongs to the line it ends. No line is empty, so the position after a final break is on
// a line that does not exist yet, whose index is the line count.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pimora {

class TextDocument {
 public:
  struct Line {
    int32_t start = 0;
    int32_t end = 0;
    int32_t width = 0;
  };

  struct WrapRules {
    int32_t width = INT32_MAX;
    int32_t tab_width = 0;    // Between tab stops. Without stops...
    int32_t tab_advance = 0;  // ...every tab is this wide.
    std::u16string_view no_line_start = {};
  };

  std::u16string_view Text() const { return text_; }
  std::u16string_view Text(int32_t from, int32_t to) const;
  int32_t Length() const { return static_cast<int32_t>(text_.size()); }
  // Both give 0 outside the text.
  char16_t CharacterAt(int32_t position) const;
  int32_t AdvanceAt(int32_t position) const;

  // The lines are out of date from the change on, until the next Wrap().
  void Insert(int32_t position, std::u16string_view text, std::span<const int32_t> advances);
  void Erase(int32_t from, int32_t to);
  // After a change in or behind line `changed`. Gives the first line that was made anew.
  int32_t Wrap(int32_t changed, const WrapRules& rules);

  int32_t LineCount() const { return static_cast<int32_t>(lines_.size()); }
  // Out of range it is an empty line at the end of the text.
  Line LineAt(int32_t index) const;
  std::u16string_view LineText(int32_t index) const;
  // Whether the line is the first of its paragraph.
  bool StartsHardLine(int32_t index) const;
  int32_t LineOfPosition(int32_t position) const;
  int32_t WidestLine() const;

  // Pixels from the start of the position's line.
  int32_t XOfPosition(int32_t position) const;
  // The nearest position, never one behind a line break. The line is clamped to those that exist.
  int32_t PositionAt(int32_t line, int32_t x) const;

 private:
  Line TakeLine(int32_t start, const WrapRules& rules);
  int32_t Measure(int32_t from, int32_t to) const;

  std::u16string text_;
  std::vector<int32_t> advances_;  // One for each character.
  std::vector<Line> lines_;
};

}  // namespace pimora
