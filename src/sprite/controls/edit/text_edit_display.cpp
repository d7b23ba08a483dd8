// What an edit field shows: the visible lines, the selection and the caret.
#include "engine/window/window.h"
#include "platform/threads/clock.h"
#include "sprite/controls/edit/text_edit.h"
#include "sprite/window/window_sprite.h"

namespace pimora {
namespace {

// Room kept for the caret at the end of a single line, and its width where there is no character.
constexpr int32_t kBareCaretWidth = 8;

}  // namespace

// Selection and scrolling

void ETextEditSprite::SetSelection(int32_t anchor, int32_t caret) {
  // The pair (0, -1) selects everything. Any other position outside the text is clamped to it, so
  // callers may pass one step too far. Master and views share one selection, but each scrolls and
  // draws for itself.
  const int32_t length = GetTextLength();
  if (anchor == 0 && caret == -1) caret = length;
  const Selection selection = {std::clamp(anchor, 0, length), std::clamp(caret, 0, length)};

  Master().UpdateCaret(selection);
  for (ETextEditSprite* view : Master().views_) view->UpdateCaret(selection);
}

void ETextEditSprite::UpdateCaret(Selection selection) {
  const bool had_selection = selection_.anchor != selection_.caret;
  selection_ = selection;
  // The selection is kept even before there is an image to show it on.
  if (text_sprite_.GetImage() == nullptr) return;

  const Scroll old_scroll = scroll_;
  // Only the focused field follows the caret; the others keep the place that their user scrolled
  // to.
  if (focused_) scroll_ = ScrollShowingCaret();
  PlaceCaret();
  // A plain caret move just shifts the caret sprite. The text is drawn again when it scrolled or
  // when a highlight has to appear, change or go, hence the look at the old selection.
  if (scroll_ != old_scroll || had_selection || HasSelection()) Redraw(/*with_views=*/false);
  if (scroll_ != old_scroll) OnScroll();

  // The cycle starts over, so the caret is solid right after each move.
  blink_start_ = platform::TickCount();
  caret_sprite_.SetShapeTransparency(0);
}

ETextEditSprite::Scroll ETextEditSprite::ScrollShowingCaret() const {
  const int32_t x = GetCaretX(selection_.caret);
  const int32_t left_margin = multiline_ ? left_space_ : 0;
  const int32_t right_margin = multiline_ ? caret_size_.width + font_.height : kBareCaretWidth;
  const int32_t furthest_left =
      SaturateCoordinate(int64_t{x} + right_margin - text_sprite_.GetWidth());

  Scroll scroll = scroll_;
  if (x < int64_t{scroll.x} + left_margin) {
    scroll.x = SaturateCoordinate(int64_t{x} - left_margin);
  } else if (!multiline_ || wrap_width_ >= 0) {
    scroll.x = std::max(scroll.x, furthest_left);
  }

  if (multiline_) {
    const int32_t line = GetLineOfPosition(selection_.caret);
    // At least one line, or the lower bound below would exceed the upper, which std::clamp does
    // not allow.
    const int32_t visible_lines = std::max(text_sprite_.GetHeight() / line_height_, 1);
    scroll.top_line = std::clamp(scroll.top_line, line - visible_lines + 1, line);
  }
  return scroll;
}

void ETextEditSprite::SetScroll(int32_t x, int32_t top_line) {
  // The horizontal scroll may go below zero by left_space_, which shows the space before the text.
  const Scroll scroll = {std::max(x, -left_space_), std::clamp(top_line, 0, GetLineCount())};
  if (scroll == scroll_) return;
  scroll_ = scroll;
  PlaceCaret();
  Redraw(/*with_views=*/false);
  OnScroll();
}

// The caret

void ETextEditSprite::PlaceCaret() {
  const int32_t line_index = GetLineOfPosition(selection_.caret);
  const TextDocument::Line line = Document().LineAt(line_index);

  // A zero width or height in caret_size_ means that the caret takes its size from the character
  // or the line.
  Size size = caret_size_;
  if (size.width == 0) {
    // A line break has no width either, and the caret must not vanish on it.
    const int32_t advance = Document().AdvanceAt(std::min(selection_.caret, line.end - 1));
    size.width = advance > 0 ? advance : kBareCaretWidth;
  }
  if (size.height == 0) size.height = multiline_ ? line_height_ : text_sprite_.GetHeight();

  const int64_t baseline = multiline_ ? int64_t{line_height_} * (line_index - scroll_.top_line + 1)
                                      : text_sprite_.GetHeight();
  Rect rect = Rect::At({SaturateCoordinate(int64_t{GetCaretX(selection_.caret)} - scroll_.x),
                        SaturateCoordinate(baseline - size.height)},
                       size);
  if (!multiline_) rect.right = std::min(rect.right, text_sprite_.GetWidth() - 1);
  // Up to here the rectangle is relative to the text sprite; the caret sprite is placed beside it,
  // not within it.
  caret_sprite_.SetRect(rect.Translated(text_sprite_.GetPosition()));
  if (focused_) PlaceCompositionArea();
}

// On every move, since some input methods announce nothing before their result.
void ETextEditSprite::PlaceCompositionArea() {
  const EWindowSpriteInterface* const root = FindWindowSprite();
  EWindow* const window = root != nullptr ? root->GetWindow() : nullptr;
  const Rect caret = caret_sprite_.GetRectangle();
  Point bottom = {caret.left, caret.bottom};
  Point top = bottom - Point{0, (font_.height > 0 ? font_.height : line_height_) - 1};
  // ToWindowPoint converts its argument in place, so both points are in the window's image from
  // here on.
  if (window == nullptr || ToWindowPoint(top).Failed() || ToWindowPoint(bottom).Failed()) return;

  top = root->ImageToClient(top);
  bottom = root->ImageToClient(bottom);
  window->SetCompositionArea({top.x, top.y, top.x, std::max(top.y, bottom.y)});
}

// The one place that decides on visibility. Whoever changes one of these three flags calls it
// afterwards.
void ETextEditSprite::ShowCaretIfDue() {
  caret_sprite_.SetVisible(focused_ && caret_enabled_ && !composing_);
}

void ETextEditSprite::SetCaretEnabled(bool enabled) {
  caret_enabled_ = enabled;
  ShowCaretIfDue();
}

// In quarters of the cycle: fading out, gone, fading in, solid.
void ETextEditSprite::BlinkCaret() {
  // Without a positive interval the caret does not blink and stays as UpdateCaret left it, solid.
  if (!focused_ || caret_interval_ <= 0) return;
  const auto interval = static_cast<uint32_t>(caret_interval_);
  const uint32_t phase = (platform::TickCount() - blink_start_) % (2 * interval);
  // Reaches kInvisible at half the interval and is capped there. With an interval of 500, phase
  // 125 gives half of it, 250 to 500 all of it, 625 half again, and from 750 the caret is solid.
  // The product is formed in 64 bits so that it cannot overflow.
  const auto faded = [interval](uint64_t time) {
    return static_cast<uint32_t>(std::min<uint64_t>(time * 2 * kInvisible / interval, kInvisible));
  };

  const uint32_t transparency =
      phase <= interval ? faded(phase) : kInvisible - faded(phase - interval);
  if (transparency != caret_sprite_.GetShapeTransparency()) {
    caret_sprite_.SetShapeTransparency(transparency);
  }
}

void ETextEditSprite::OnSetFocus() {
  // Set first, because UpdateCaret scrolls to the caret and places the composition area only in a
  // focused field.
  focused_ = true;
  ShowCaretIfDue();
  UpdateCaret(GetSelection());
}

void ETextEditSprite::OnKillFocus() {
  focused_ = false;
  composing_ = false;  // Its end will be told to whoever has the focus by then.
  ShowCaretIfDue();
  CloseMenu();
  NotifyCommand(this, kFocusLost, 0).Ignore();
}

// The text

void ETextEditSprite::Redraw(bool with_views) {
  const PIXImageBuffer* const image = text_sprite_.GetImage();
  if (image != nullptr && draw_context_.SetTarget(image).Succeeded()) {
    FillImageBuffer(*image, 0).Ignore();
    const int32_t top = multiline_ ? scroll_.top_line : 0;
    // Rounds up, so that a line cut off by the lower edge is drawn too: a height of 100 with lines
    // of 16 gives 99 / 16 + 1 = 7 rows.
    const int32_t end = std::min(top + (image->height - 1) / line_height_ + 1, GetLineCount());
    for (int32_t line = top; line < end; ++line) DrawLine(line);
    text_sprite_.InvalidateRect(nullptr);
  }
  if (!with_views) return;
  // The views show the same document at scroll positions of their own, so each draws itself.
  for (ETextEditSprite* view : views_) view->Redraw(/*with_views=*/false);
}

void ETextEditSprite::DrawLine(int32_t line_index) {
  const TextDocument::Line line = Document().LineAt(line_index);
  const int32_t row = multiline_ ? line_index - scroll_.top_line : 0;
  const Rect band = Rect::At({0, row * line_height_}, {text_sprite_.GetWidth(), line_height_});
  // Goes first, so that the characters lie on top of it.
  DrawSelectionBand(line, band);

  const Selection selection = GetSelection();
  Point cell = band.Corner() - Point{scroll_.x, 0};
  // Characters left of the field are walked through as well, since each one's place is the sum of
  // the advances before it. The loop ends beyond the right edge.
  for (int32_t position = line.start; position < line.end && cell.x <= band.right; ++position) {
    const bool selected = selection.Start() <= position && position < selection.End();
    cell = cell + Point{DrawChar(draw_context_, position, cell, selected), 0};
  }
}

void ETextEditSprite::DrawSelectionBand(const TextDocument::Line& line, const Rect& band) {
  const int32_t start = std::max(GetSelection().Start(), line.start);
  const int32_t end = std::min(GetSelection().End(), line.end);
  if (start >= end) return;

  // A selection that reaches the line's end, or runs on past it, stops at the line's width; only
  // an end within the line is measured as a caret position.
  const int32_t end_x = end < line.end ? GetCaretX(end) : line.width;
  const Rect rect = {GetCaretX(start), band.top, end_x - 1, band.bottom};
  if (rect.IsEmpty()) return;
  draw_context_.PrepareRectangle(rect.Translated({-scroll_.x, 0}), caret_sprite_.GetColor(), 0,
                                 kShapeBlend);
  draw_context_.FillShape();
}

int32_t ETextEditSprite::DrawChar(OXN_DRAW_CONTEXT& context, int32_t position, Point cell,
                                  bool selected) {
  Glyph& glyph = Master().GlyphFor(Document().CharacterAt(position));
  // A glyph is rendered when it is first drawn, and by the master, whose cache all views use. The
  // flag is set even if no image results, so a character without one is not tried again at every
  // redraw.
  if (!std::exchange(glyph.rendered, true)) Master().RenderGlyph(glyph);
  if (glyph.image) {
    const Point corner = cell + glyph.offset;
    // The colour is applied while drawing, so one image serves selected and plain text alike.
    const Pixel color = selected ? selection_color_ : text_color_;
    context.DrawImage({.flags = kDrawBlend | kDrawCoverage,
                       .x = corner.x,
                       .y = corner.y,
                       .image = glyph.image.get(),
                       .dim_color = color,
                       .light_color = color});
  }
  return Document().AdvanceAt(position);
}

// The font image is only a workbench: the pen goes back to the origin so that the offset is
// relative to the cell, and the glyph takes its share of the image before the characters are
// deleted.
void ETextEditSprite::RenderGlyph(Glyph& glyph) {
  font_image_.pen = {};
  font_image_.OutputText({&glyph.character, 1});
  if (const EImageSprite* character = font_image_.GetCharacterImage(0)) {
    glyph.image = ImageRef::Share(character->GetImage());
    glyph.offset = character->GetPosition();
  }
  font_image_.DeleteAllCharacters();
}

void ETextEditSprite::UpdateWindowNow() {
  const EWindowSpriteInterface* const root = FindWindowSprite();
  EWindow* const window = root != nullptr ? root->GetWindow() : nullptr;
  // Other threads leave the painting to the window's own.
  if (window != nullptr && window->IsWindowThread()) window->UpdateWindow();
}

}  // namespace pimora
