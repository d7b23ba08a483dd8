/*
 * Paints the parts of a dialog straight into borrowed pixels and edits a single line of text.
 * Painting comes down to Fill, which clips to the target, and to LabelFont::Draw. LineEditor keeps
 * its caret between 0 and the text's length; keys and insertions move it, and Paint only reads it.
 * Pasting waits for the video thread, so keys must not be handled while a Canvas is locked.
 */
#include "platform/desktop/dialogs/widgets.h"

#include <algorithm>

#include "platform/desktop/desktop.h"
#include "platform/desktop/virtual_key.h"

namespace pimora::platform::widgets {
namespace {

bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

int32_t LineTop(const Box& box) { return box.y + (box.height - LabelFont::kLineHeight) / 2; }

}  // namespace

// A box thinner than twice `by` gets a negative size, which Fill() treats as nothing to paint.
Box Shrink(const Box& box, int32_t by) {
  return {box.x + by, box.y + by, box.width - 2 * by, box.height - 2 * by};
}

void Fill(const PixelView& target, const Box& box, uint32_t color) {
  // Without this clipping the rows would be overrun: x = -3 with width 10 becomes x = 0 with width
  // 7.
  const Box area = box.Intersect(Box::At({}, target.size));
  for (int32_t y = area.y; y < area.EndY(); ++y) {
    std::fill_n(target.Row(y) + area.x, area.width, color);
  }
}

void PaintFrame(const PixelView& target, const Box& box, Look look) {
  const uint32_t field = look.enabled ? kField : kBackground;
  // The outline is a full box that the second fill covers except for a rim of 1 pixel, or 2 with
  // the focus, so the order matters.
  Fill(target, box, look.focused ? kFocusOutline : kOutline);
  Fill(target, Shrink(box, look.focused ? 2 : 1), look.pressed ? kPressed : field);
}

void PaintText(const PixelView& target, const LabelFont& font, const Box& box,
               std::u16string_view text, uint32_t color) {
  font.Draw(target, box, {box.x, LineTop(box)}, text, color);
}

void PaintButton(const PixelView& target, const LabelFont& font, const Box& box,
                 std::u16string_view label, Look look) {
  PaintFrame(target, box, look);
  const int32_t left = box.x + (box.width - font.Measure(label)) / 2;
  font.Draw(target, box, {left, LineTop(box)}, label, look.Ink());
}

void LineEditor::Insert(std::u16string_view text) {
  // Without a line end the search gives npos, and substr() then keeps everything.
  text = text.substr(0, text.find_first_of(u"\r\n"));
  text_.insert(caret_, text);
  caret_ += text.size();
}

void LineEditor::HandleKey(int32_t key, int32_t modifiers) {
  // A surrogate pair counts as one character. With one unit and then a pair, and the caret at 3,
  // `before` goes to 2, finds the low half and ends at 1. At caret 0 it stays 0.
  size_t before = caret_ - std::min<size_t>(caret_, 1);
  if (before > 0 && IsLowSurrogate(text_[before])) --before;
  size_t after = std::min(caret_ + 1, text_.size());
  if (after < text_.size() && IsLowSurrogate(text_[after])) ++after;

  // Erasing comes before the caret moves, as both lengths are measured from its old place.
  if (key == kKeyBackspace) text_.erase(before, caret_ - before);
  if (key == kKeyDelete) text_.erase(caret_, after - caret_);
  if (key == kKeyBackspace || key == kKeyLeft) caret_ = before;
  if (key == kKeyRight) caret_ = after;
  if (key == kKeyHome) caret_ = 0;
  if (key == kKeyEnd) caret_ = text_.size();
  if (key == 'V' && (modifiers & kModifierControl) != 0) Insert(GetClipboardText());
}

void LineEditor::Paint(const PixelView& target, const LabelFont& font, const Box& box,
                       Look look) const {
  PaintFrame(target, box, {.enabled = look.enabled});
  const Box inside = Shrink(box, kPadding);
  const int32_t caret_x = font.Measure(std::u16string_view(text_).substr(0, caret_));
  // With 100 pixels inside and the caret at 130, the text starts 30 to the left and the caret
  // lands just past the inside, in the padding.
  const int32_t start = inside.x - std::max(caret_x - inside.width, 0);  // Keeps the caret in view.
  font.Draw(target, inside, {start, LineTop(inside)}, text_, look.Ink());
  if (look.focused) Fill(target, {start + caret_x, inside.y, 1, inside.height}, kInk);
}

}  // namespace pimora::platform::widgets
