// Decides where a line of text ends: at a line feed, or where the room runs out, moved back so that
// no closing punctuation starts the next line and Latin words are kept whole or hyphenated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pimora {

constexpr bool IsControlCode(char16_t character) { return character < u' '; }

struct LineBreakRules {
  std::u16string no_line_start =
      u",.!?;:)]，．、。！？；：」】）〕｝〉》』ぁぃぅぇぉっゃゅょァィゥェォッャュョー～";
  int32_t kinsoku_limit =
      3;  // The most characters that go down with one that may not start a line.
  int32_t hyphen_minimum = 6;  // Shorter words are never split.
};

struct LineBreak {
  enum class Reason { kEndOfText, kLineFeed, kWidth };

  size_t length = 0;  // With the line feed. May be 0 when the reason is the width.
  Reason reason = Reason::kEndOfText;
  bool hyphen = false;
};

// `advances` has an entry for each character, and `room` counts the pixels left in the line.
LineBreak FindLineBreak(std::u16string_view text, std::span<const int32_t> advances, int64_t room,
                        int32_t hyphen_advance, const LineBreakRules& rules);

}  // namespace pimora
