// How a button answers the pointer, the keys and the passing of time.
#include <utility>

#include "platform/threads/clock.h"
#include "sprite/controls/button.h"
#include "sprite/controls/pieces.h"
#include "sprite/core/hit_test.h"

namespace pimora {
namespace {

// In a grey mask any value but 0 is solid. Other images, masks among them, are judged by
// IsSolidPixel(). The bounds come first because the point may lie outside the image.
bool IsSolidAt(const PIXImageBuffer& image, Point point, bool is_mask) {
  if (!image.Bounds().Contains(point)) return false;
  if (is_mask && image.format == kImageGrey) return GetImagePixel(image, point.x, point.y) != 0;
  return IsSolidPixel(image, point);
}

}  // namespace

bool EButtonSprite::IsHitSprite(Point point) const {
  const Point local = ParentToLocal(point);
  // Without a mask the normal view gives the shape, whichever view is showing, so the area that
  // reacts does not shift as the view changes.
  const ImageRef& shape = hit_mask_ ? hit_mask_ : views_[kViewNormal];
  if (shape && IsSolidAt(*shape, local, /*is_mask=*/bool{hit_mask_})) return true;

  // Check boxes and radio buttons also react in the transparent parts of their rectangle.
  const bool whole_rect = IsCheckable() || (style_flags_ & kButtonHitsWholeRect) != 0;
  return whole_rect && GetImage() != nullptr && GetImage()->Bounds().Contains(local);
}

// Steps that pointer and keys share

void EButtonSprite::TakeFocus() {
  if (ESpriteInterface* parent = GetParentInterface()) parent->SetFocus(this);
}

// Also lets go of a button that was being held.
void EButtonSprite::ComeToRest() {
  focused_ = false;
  held_by_key_ = false;
  // IsChecked() still reads the old state here, so a state under the pointer falls back to plain
  // pushed or normal.
  const ButtonView state = IsChecked() ? kViewPushed : kViewNormal;
  ChangeState(state, state);
}

void EButtonSprite::HoldDown() {
  // Lies in the future by the initial delay. Pressed at tick 1000 with a delay of 500 and an
  // interval of 100, it is 1500, and OnTimer() first clicks at 1600. With the delay unset,
  // OnTimer() does not use it.
  repeat_start_ = platform::TickCount() + static_cast<uint32_t>(before_repeat_);
  SetViewState(kViewActivePushed);
}

void EButtonSprite::ReportClick(int32_t parameter) {
  NotifyCommand(this, kClicked, parameter).Ignore();
}

void EButtonSprite::OnSetFocus() {
  // Set first, because SetViewState() reads it to choose the focus look.
  focused_ = true;
  SetViewState(state_);
}

void EButtonSprite::OnKillFocus() { ComeToRest(); }

// As the pointer leaving a held button does, but the focus look stays with the focus.
void EButtonSprite::GiveUpPress() {
  EStaticTextSprite::GiveUpPress();
  held_by_key_ = false;
  if (view_ != kViewActivePushed) return;
  // SetViewState() keeps the current view when asked for the current state, so the held view has
  // to be replaced beforehand.
  view_ = state_;
  SetViewState(state_);
}

bool EButtonSprite::OnTimer(int32_t timer_id) {
  const bool repeats = !IsCheckable() && before_repeat_ >= 0 && repeat_interval_ > 0;
  // The unsigned difference is read as signed, so it is negative during the initial delay and
  // stays right when the tick count wraps.
  if (repeats && view_ == kViewActivePushed &&
      static_cast<int32_t>(platform::TickCount() - repeat_start_) >= repeat_interval_) {
    ReportClick();
    // Moves on by one interval and not to the present tick, so a late timer does not shift the
    // rhythm. Each call clicks once at most.
    repeat_start_ += static_cast<uint32_t>(repeat_interval_);
  }
  return EStaticTextSprite::OnTimer(timer_id);
}

// The pointer

bool EButtonSprite::OnMouseMove(uint32_t /*keys*/, Point /*point*/) {
  // Once the state is one of those under the pointer, further moves neither play the sound again
  // nor set the view.
  const bool arrives = state_ == kViewNormal || state_ == kViewPushed || state_ == kViewDisabled;
  if (IsEnabled() && arrives) {
    PlaySoundByName(NameOr(focus_sound_, u"IDSE_BUTTON_FOCUS"), 0).Ignore();
    SetViewState(IsChecked() ? kViewPushedFocus : kViewFocus);
  }
  return false;
}

void EButtonSprite::OnMouseLeave(uint32_t /*keys*/, Point /*point*/) { ComeToRest(); }

bool EButtonSprite::OnSetCursor(Point /*point*/) {
  return IsEnabled() && SetCursorByName(NameOr(focus_cursor_, kDefaultFocusCursor)).Succeeded();
}

void EButtonSprite::PressWithPointer() {
  PlaySoundByName(NameOr(pushed_sound_, u"IDSE_BUTTON_PUSHED"), 0).Ignore();
  // Comes before HoldDown(), because the focus look that OnSetFocus() applies would replace the
  // held view of a button in its normal state.
  if (IsCheckable()) TakeFocus();
  HoldDown();
}

void EButtonSprite::ReleaseWithPointer(int32_t parameter) {
  // A press that has been given up, for example by the pointer leaving, no longer shows this view,
  // so its release does not click.
  if (view_ != kViewActivePushed) return;
  if (IsCheckable()) {
    // A checked check box is released to kViewFocus, an unchecked one to kViewPushedFocus. A radio
    // button ends checked in either case.
    const bool unchecks = type_ == ButtonType::kCheck && IsChecked();
    const ButtonView state = unchecks ? kViewFocus : kViewPushedFocus;
    ChangeState(state, state);
  } else {
    TakeFocus();
    view_ = state_;
    SetViewState(state_);
  }
  // Comes last, so the receiver finds the new state.
  ReportClick(parameter);
}

// A disabled button takes the click as well, without acting on it.
bool EButtonSprite::OnLButtonDown(uint32_t /*keys*/, Point /*point*/) {
  if (IsEnabled()) PressWithPointer();
  return true;
}

bool EButtonSprite::OnLButtonUp(uint32_t /*keys*/, Point /*point*/) {
  if (IsEnabled()) ReleaseWithPointer(0);
  return true;
}

bool EButtonSprite::OnRButtonDown(uint32_t /*keys*/, Point /*point*/) {
  if (!IsEnabled() || !right_click_parameter_) return false;
  PressWithPointer();
  return true;
}

bool EButtonSprite::OnRButtonUp(uint32_t /*keys*/, Point /*point*/) {
  if (!IsEnabled() || !right_click_parameter_) return false;
  ReleaseWithPointer(*right_click_parameter_);
  return true;
}

// The keys

void EButtonSprite::PressWithKey() {
  held_by_key_ = true;
  HoldDown();
  // A radio button reports on the press, and its release only settles the state.
  if (type_ == ButtonType::kRadio) ReportClick();
}

void EButtonSprite::ReleaseWithKey() {
  // Cleared before the click is reported, so one press completes once. The focus is taken even
  // when the press had been given up.
  if (std::exchange(held_by_key_, false)) CompleteKeyPress();
  TakeFocus();
}

void EButtonSprite::CompleteKeyPress() {
  if (type_ == ButtonType::kRadio) {
    // Names the view itself, because SetViewState() could keep the held view of a button that is
    // already in kViewPushed.
    ChangeState(kViewPushed, WithFocusLook(kViewPushed, kViewPushed));
  } else if (type_ == ButtonType::kCheck) {
    // This always asks for a state other than the present one, so the held view is not kept.
    SetViewState(IsChecked() ? kViewNormal : kViewPushed);
    ReportClick();
  } else if (view_ != kViewNormal) {
    view_ = state_;
    SetViewState(state_);
    ReportClick();
  }
}

// Passes over hidden and disabled neighbours and moves the focus alone; which button is checked
// does not change. If no neighbour qualifies, the focus stays.
void EButtonSprite::FocusGroupNeighbour(bool forward) {
  ESpriteInterface* const parent = GetParentInterface();
  if (parent == nullptr) return;
  ESpriteInterface* neighbour = this;
  while ((neighbour = parent->GetGroupNeighbour(neighbour, forward)) != nullptr) {
    if (neighbour->IsVisible() && neighbour->IsEnabled()) return parent->SetFocus(neighbour);
  }
}

bool EButtonSprite::OnKeyMessage(EWindow* window, const WindowMessage& message) {
  const bool listens = AcceptsKeyInput() && IsEnabled();
  const bool down = listens && message.type == MessageType::kKeyDown;
  const bool up = listens && message.type == MessageType::kKeyUp;
  const int32_t key = message.code;
  // Treats the arrow codes as one unbroken run from left to down.
  const bool is_arrow = key >= platform::kKeyLeft && key <= platform::kKeyDown;

  if (down && key == platform::kKeySpace) {
    PressWithKey();
  } else if (up && key == platform::kKeySpace) {
    ReleaseWithKey();
  } else if (down && is_arrow && type_ == ButtonType::kRadio) {
    FocusGroupNeighbour(/*forward=*/key == platform::kKeyRight || key == platform::kKeyDown);
  } else {
    return EStaticTextSprite::OnKeyMessage(window, message);
  }
  return true;
}

}  // namespace pimora
