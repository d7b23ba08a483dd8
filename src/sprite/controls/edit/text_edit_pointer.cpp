// How an edit field answers the pointer: selecting by dragging, and the context menu.
#include "platform/threads/clock.h"
#include "sprite/controls/edit/text_edit.h"
#include "sprite/controls/pieces.h"
#include "sprite/window/window_sprite.h"

namespace pimora {
namespace {

// Milliseconds between the steps of a drag that scrolls the text.
constexpr uint32_t kDragScrollInterval = 100;

}  // namespace

// The text area takes the pointer even where the base class finds nothing to hit.
bool ETextEditSprite::IsHitSprite(Point point) const {
  return ESpriteInterface::IsHitSprite(point) || IsInTextArea(ParentToLocal(point));
}

bool ETextEditSprite::OnSetCursor(Point /*point*/) {
  return SetCursorByName(NameOr(cursor_name_, u"IDC_IBEAM")).Succeeded();
}

bool ETextEditSprite::OnMouseWheel(uint32_t /*keys*/, int32_t delta, Point /*point*/) {
  // The delta is read as a signed 16-bit value, so 65416 counts as -120. The division drops
  // anything short of a whole notch. Turning up gives positive notches and a smaller top line,
  // which SetScroll keeps in range.
  const int32_t notches = static_cast<int16_t>(delta) / platform::kWheelNotch;
  if (multiline_) SetScroll(scroll_.x, scroll_.top_line - notches);
  return multiline_;
}

// Dragging

ETextEditSprite::Selection ETextEditSprite::WordAt(int32_t position) const {
  // GetWordRange counts from the start of the line, so the position is converted on the way in and
  // out.
  const int32_t line = GetLineOfPosition(position);
  const int32_t line_start = GetLineStart(line);
  const Word word = GetWordRange(line, position - line_start);
  return {line_start + word.start, line_start + word.end};
}

void ETextEditSprite::BeginDrag(DragMode mode, Selection selection) {
  SetSelection(selection.anchor, selection.caret);
  // With the capture the field hears of moves and of the button's release outside its bounds too.
  SetCapture(this);
  drag_mode_ = mode;
  // The first move of a new drag must not wait for the last one's pause.
  last_drag_scroll_.reset();
}

bool ETextEditSprite::IsDragStepDue() const {
  if (drag_mode_ == DragMode::kNone) return false;
  // Only a step that scrolled makes the next one wait. Without the pause the text would race past
  // at the speed of the mouse messages.
  return !last_drag_scroll_ || platform::TickCount() - *last_drag_scroll_ >= kDragScrollInterval;
}

bool ETextEditSprite::OnLButtonDown(uint32_t /*keys*/, Point point) {
  const Point local = ParentToLocal(point);
  if (IsInTextArea(local)) {
    // Read before the focus changes hands, since gaining it may scroll the text under the pointer.
    const int32_t position = PositionFromPoint(local);
    BeginDrag(DragMode::kCharacters, {position, position});
  }
  if (ESpriteInterface* parent = GetParentInterface()) parent->SetFocus(this);
  return true;
}

bool ETextEditSprite::OnLButtonDblClk(uint32_t /*keys*/, Point point) {
  const Point local = ParentToLocal(point);
  if (IsInTextArea(local)) BeginDrag(DragMode::kWords, WordAt(PositionFromPoint(local)));
  return true;
}

bool ETextEditSprite::OnMouseMove(uint32_t /*keys*/, Point point) {
  if (!IsDragStepDue()) return false;
  const int32_t anchor = GetSelection().anchor;
  int32_t caret = PositionFromPoint(ParentToLocal(point));
  // In word mode the caret goes to the far side of the word under the pointer. With the anchor at
  // 0 and the pointer in a word from 4 to 7, it goes to 7.
  if (drag_mode_ == DragMode::kWords) {
    const Selection word = WordAt(caret);
    caret = word.Start() < anchor ? word.Start() : word.End();
  }

  const Scroll old_scroll = scroll_;
  // A pointer resting on the same position leaves the selection alone, and with it the blink
  // cycle.
  if (caret != GetSelection().caret) SetSelection(anchor, caret);
  // Remembered only if this step scrolled; otherwise the next move is followed at once.
  last_drag_scroll_ = scroll_ != old_scroll ? std::optional(platform::TickCount()) : std::nullopt;
  // Shows the step now instead of at the window's next update.
  UpdateWindowNow();
  return true;
}

bool ETextEditSprite::OnLButtonUp(uint32_t /*keys*/, Point /*point*/) {
  // The capture is released only if a drag took it, and the mode is cleared before that call.
  if (std::exchange(drag_mode_, DragMode::kNone) != DragMode::kNone) ReleaseCapture(nullptr);
  return true;
}

bool ETextEditSprite::OnTimer(int32_t /*timer_id*/) {
  BlinkCaret();
  // A pointer that is held still outside the field keeps the text scrolling.
  EWindowSpriteInterface* const root = IsDragStepDue() ? FindWindowSprite() : nullptr;
  // The repeated move comes back through OnMouseMove, which scrolls one step further and starts
  // the pause again.
  if (root != nullptr) root->CallMouseMove();
  return false;
}

// The menu

void ETextEditSprite::CloseMenu() {
  if (EWindowSpriteInterface* root = FindWindowSprite()) root->ClosePopupMenu();
}

bool ETextEditSprite::OnRButtonDown(uint32_t /*keys*/, Point /*point*/) {
  CloseMenu();
  return true;
}

bool ETextEditSprite::OnRButtonUp(uint32_t /*keys*/, Point point) {
  // The choice comes back as a message for whatever has the focus.
  if (ESpriteInterface* parent = GetParentInterface()) parent->SetFocus(this);

  Point corner = ParentToLocal(point);
  EWindowSpriteInterface* const root = FindWindowSprite();
  // ToWindowPoint stands last because it converts the corner in place, and IsInTextArea needs the
  // local one.
  if (root == nullptr || !IsInTextArea(corner) || ToWindowPoint(corner).Failed()) return true;
  root->OpenPopupMenu(corner, {{u"切り取り\tCtrl+X", kCommandCut, CanCut()},
                               {u"コピー\tCtrl+C", kCommandCopy, HasSelection()},
                               {u"貼り付け\tCtrl+P", kCommandPaste, CanPaste()},
                               {u"削除\tDel", kCommandDelete, CanCut()}});
  return true;
}

}  // namespace pimora
