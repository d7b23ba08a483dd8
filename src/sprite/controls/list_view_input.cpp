// How a list answers the pointer and the keys.
#include "sprite/controls/list_view.h"

namespace pimora {

bool EListViewSprite::IsHitSprite(Point point) const {
  return GetImage() != nullptr && GetImage()->Bounds().Contains(ParentToLocal(point));
}

void EListViewSprite::MoveFocusLine(int32_t index) {
  if (index != focus_line_) MarkLine(focus_line_, kLineFocused, false);
  focus_line_ = index;
  MarkLine(index, kLineFocused, true);
}

bool EListViewSprite::OnMouseMove(uint32_t /*keys*/, Point point) {
  MoveFocusLine(LineFromY(ParentToLocal(point).y));
  return true;
}

void EListViewSprite::OnMouseLeave(uint32_t /*keys*/, Point /*point*/) {
  MarkLine(focus_line_, kLineFocused, false);
}

// The other way round than in the rest of the controls.
bool EListViewSprite::OnMouseWheel(uint32_t /*keys*/, int32_t delta, Point /*point*/) {
  SetVertScrollPos(top_line_ + static_cast<int16_t>(delta) / platform::kWheelNotch);
  return true;
}

void EListViewSprite::SelectByClick(int32_t index, uint32_t keys) {
  const bool extends = style_.multiple_selection && (keys & platform::kPointerShift) != 0;
  const bool toggles = style_.multiple_selection && (keys & platform::kPointerControl) != 0;
  if (extends && anchor_line_ != kNoLine) {
    for (int32_t line = std::min(anchor_line_, index); line <= std::max(anchor_line_, index);
         ++line) {
      MarkLine(line, kLineSelected, true);
    }
  } else if (toggles && !extends) {
    MarkLine(index, kLineSelected, (GetLine(index)->state & kLineSelected) == 0);
  } else {
    return Select(index);
  }
  NotifyCommand(this, kSelectionChanged, index).Ignore();
}

bool EListViewSprite::OnLButtonDown(uint32_t keys, Point point) {
  const int32_t index = LineFromY(ParentToLocal(point).y);
  MoveFocusLine(index);
  if (index != kNoLine) {
    SelectByClick(index, keys);
    NotifyCommand(this, kLineClicked, index).Ignore();
  } else {
    Select(kNoLine);
  }
  anchor_line_ = index;
  if (ESpriteInterface* parent = GetParentInterface()) parent->SetFocus(this);
  return true;
}

bool EListViewSprite::OnLButtonDblClk(uint32_t /*keys*/, Point point) {
  const int32_t index = LineFromY(ParentToLocal(point).y);
  if (index != kNoLine) NotifyCommand(this, kLineDoubleClicked, index).Ignore();
  return true;
}

bool EListViewSprite::OnKeyMessage(EWindow* window, const WindowMessage& message) {
  if (message.type != MessageType::kKeyDown) return ESpriteInterface::OnKeyMessage(window, message);

  const int32_t last = GetLineCount() - 1;
  const bool down = message.code == platform::kKeyDown;
  if (message.code == platform::kKeySpace) {
    Select(focus_line_);
  } else if ((down || message.code == platform::kKeyUp) && last >= 0) {
    const int32_t above = focus_line_ == kNoLine ? last : focus_line_ - 1;
    MoveFocusLine(std::clamp(down ? focus_line_ + 1 : above, 0, last));
    EnsureVisible(focus_line_);
  }
  return true;
}

}  // namespace pimora
