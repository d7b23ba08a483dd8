#include "sprite/text/line_breaker.h"

namespace pimora {
namespace {

using Reason = LineBreak::Reason;

// A word is split only when more letters than this fit before the break.
constexpr size_t kMaxLettersMovedWhole = 2;

bool IsLatinLetter(char16_t character) {
  return (character >= u'A' && character <= u'Z') || (character >= u'a' && character <= u'z');
}

LineBreak FitLine(std::u16string_view text, std::span<const int32_t> advances, int64_t room) {
  for (size_t index = 0; index < text.size(); ++index) {
    if (text[index] == u'\n') return {index + 1, Reason::kLineFeed};
    if (IsControlCode(text[index])) continue;
    room -= advances[index];
    if (room < 0) return {index, Reason::kWidth};
  }
  return {text.size(), Reason::kEndOfText};
}

// Gives up, leaving the break at `end`, rather than empty the line or move too much of it.
size_t AvoidForbiddenStart(std::u16string_view text, size_t end, const LineBreakRules& rules) {
  size_t moved_end = end;
  for (int32_t moves = 0; !IsControlCode(text[moved_end]); ++moves, --moved_end) {
    if (rules.no_line_start.find(text[moved_end]) == std::u16string::npos) break;
    if (moves >= rules.kinsoku_limit || moved_end <= 1) return end;
  }
  return moved_end;
}

}  // namespace

LineBreak FindLineBreak(std::u16string_view text, std::span<const int32_t> advances, int64_t room,
                        int32_t hyphen_advance, const LineBreakRules& rules) {
  const LineBreak fitted = FitLine(text, advances, room);
  if (fitted.reason != Reason::kWidth || fitted.length == 0) return fitted;

  size_t end = AvoidForbiddenStart(text, fitted.length, rules);
  if (!IsLatinLetter(text[end])) return {end, Reason::kWidth};

  size_t word_start = end;
  while (word_start > 0 && IsLatinLetter(text[word_start - 1])) --word_start;
  size_t word_end = end;
  while (word_end < text.size() && IsLatinLetter(text[word_end])) ++word_end;
  if (end - word_start <= kMaxLettersMovedWhole ||
      static_cast<int64_t>(word_end - word_start) < rules.hyphen_minimum) {
    return {word_start, Reason::kWidth};
  }

  // A hyphen stays one pixel clear of the edge.
  int64_t length = hyphen_advance;
  for (size_t index = 0; index < end; ++index) {
    if (!IsControlCode(text[index])) length += advances[index];
  }
  while (end > word_start && length >= room) length -= advances[--end];
  return {end, Reason::kWidth, /*hyphen=*/end > word_start};
}

}  // namespace pimora
