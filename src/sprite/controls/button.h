// Push buttons, check boxes and radio buttons.
//
// The *state* is what the button is: checked or not, under the pointer or not. The *view* is which
// of seven prepared images it shows, and also depends on the focus, on being held down and on being
// enabled. Both use the numbers of ButtonView. A click is reported as notification 0.
//
// Radio buttons exclude one another within a group; see GetGroupNeighbour().
#pragma once

#include <optional>
#include <string>

#include "sprite/controls/static_text.h"
#include "sprite/controls/styles.h"

namespace pimora {

inline constexpr std::u16string_view kDefaultFocusCursor = u"IDC_FOCUS";

class EButtonSprite : public EStaticTextSprite {
  ZAM_CLASS(EButtonSprite, EStaticTextSprite);

  static constexpr int32_t kClicked = 0;

  EButtonSprite();

  ZAMError Create(const ButtonStyleParam& style);
  // Fails unless the style is that of an image button.
  ZAMError CreateImageViews(const ButtonStyleParam& style);
  // Also ends status notification and reflection.
  void ReleaseViews();
  // Fails for an image button.
  ZAMError SetText(std::u16string_view text);

  bool IsChecked() const;
  void SetChecked(bool checked);
  ButtonView GetView() const { return view_; }
  // kViewActivePushed shows that view and leaves the state alone.
  void SetViewState(ButtonView state);

  // An empty name stands for the default.
  void SetFocusSound(std::u16string_view name) { focus_sound_ = name; }
  void SetPushedSound(std::u16string_view name) { pushed_sound_ = name; }
  void SetFocusCursor(std::u16string_view name) { focus_cursor_ = name; }

  // Reports every change of view, with the view as the notification.
  void SetStatusNotification(bool on, int32_t parameter);
  // Lets the right button click too, which reports `parameter`.
  void SetRightClick(bool on, int32_t parameter);
  // While held, clicks every `interval` milliseconds once `before` have passed.
  void SetPushRepeat(int32_t before, int32_t interval);

  void Enable(bool enable) override;
  EWideString GetSpriteText() const override { return EWideString(text_); }
  void SetSpriteText(std::u16string_view text) override { SetText(text).Ignore(); }
  void SetSpriteFontFace(std::u16string_view face) override;
  // Adds <status_reflection>, <status_notification>, <right_click> and <push_repeat>.
  ZAMError SendCommand(const EDescription& description) override;

  bool IsHitSprite(Point point) const override;
  bool OnMouseMove(uint32_t keys, Point point) override;
  void OnMouseLeave(uint32_t keys, Point point) override;
  bool OnSetCursor(Point point) override;
  bool OnLButtonDown(uint32_t keys, Point point) override;
  bool OnLButtonUp(uint32_t keys, Point point) override;
  bool OnRButtonDown(uint32_t keys, Point point) override;
  bool OnRButtonUp(uint32_t keys, Point point) override;
  bool OnTimer(int32_t timer_id) override;
  bool OnKeyMessage(EWindow* window, const WindowMessage& message) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void GiveUpPress() override;

 private:
  bool IsImageButton() const;
  bool IsCheckable() const;
  ZAMError ComposeViews(const ButtonStyleParam& style);
  void PaintView(size_t view);
  ButtonView WithFocusLook(ButtonView state, ButtonView view) const;
  void ChangeState(ButtonView state, ButtonView view);
  void UncheckGroup();
  void ReadReflection(const EDescription& element);
  void Reflect();

  // In button_input.cpp.
  void TakeFocus();
  void ComeToRest();
  void HoldDown();
  void PressWithPointer();
  void ReleaseWithPointer(int32_t parameter);
  void PressWithKey();
  void ReleaseWithKey();
  void CompleteKeyPress();
  void FocusGroupNeighbour(bool forward);
  void ReportClick(int32_t parameter = 0);

  ButtonType type_ = ButtonType::kImage;
  uint32_t style_flags_ = 0;
  std::array<ImageRef, kButtonViewCount> views_;
  ImageRef hit_mask_;
  // What the views are painted from, except in an image button.
  std::array<ImageRef, kButtonViewCount> pieces_;
  std::array<TextStyleParam, kButtonViewCount> text_styles_;
  std::u16string text_;

  ButtonView state_ = kViewNormal;
  ButtonView view_ = kViewNormal;
  bool focused_ = false;
  // The space bar went down on this button and nothing has given that press up since, so its
  // release may click. A release alone is not a click: the press may have gone to a page that was
  // hidden at the time, or to the control that had the focus before.
  bool held_by_key_ = false;

  std::u16string focus_cursor_;
  std::u16string focus_sound_;
  std::u16string pushed_sound_;
  std::optional<int32_t> status_parameter_;
  std::optional<int32_t> right_click_parameter_;

  // Another sprite of the page, which shows one of these resources for each view.
  std::u16string reflection_target_;
  std::array<std::u16string, kButtonViewCount> reflection_images_;

  uint32_t repeat_start_ = 0;  // The tick from which the next interval counts.
  int32_t before_repeat_ = -1;
  int32_t repeat_interval_ = 0;
};

template <class Object>
auto* CastToEButtonSprite(Object* object) {
  return CastTo<EButtonSprite>(object);
}

}  // namespace pimora
