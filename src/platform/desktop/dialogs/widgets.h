// What all dialogs are drawn from: a palette, a button and a line to type into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/desktop/dialogs/label_font.h"

namespace pimora::platform::widgets {

inline constexpr uint32_t kBackground = 0xF2F2F2;
inline constexpr uint32_t kField = 0xFFFFFF;
inline constexpr uint32_t kPressed = 0xCCE0F5;
inline constexpr uint32_t kOutline = 0xA0A0A0;
inline constexpr uint32_t kFocusOutline = 0x2A6FC9;
inline constexpr uint32_t kInk = 0x1A1A1A;
inline constexpr uint32_t kDisabledInk = 0x909090;

inline constexpr int32_t kPadding = 4;

struct Look {
  uint32_t Ink() const { return enabled ? kInk : kDisabledInk; }

  bool enabled = true;
  bool focused = false;
  bool pressed = false;
};

Box Shrink(const Box& box, int32_t by);
void Fill(const PixelView& target, const Box& box, uint32_t color);
// An outline around a field.
void PaintFrame(const PixelView& target, const Box& box, Look look);
// One line, from the left of `box` and in the middle of its height.
void PaintText(const PixelView& target, const LabelFont& font, const Box& box,
               std::u16string_view text, uint32_t color);
void PaintButton(const PixelView& target, const LabelFont& font, const Box& box,
                 std::u16string_view label, Look look);

// A text and the caret in it.
class LineEditor {
 public:
  explicit LineEditor(std::u16string text = {}) : text_(std::move(text)), caret_(text_.size()) {}

  const std::u16string& Text() const { return text_; }

  // Only up to the first line end.
  void Insert(std::u16string_view text);
  void HandleKey(int32_t key, int32_t modifiers);
  void Paint(const PixelView& target, const LabelFont& font, const Box& box, Look look) const;

 private:
  std::u16string text_;
  size_t caret_;
};

}  // namespace pimora::platform::widgets
