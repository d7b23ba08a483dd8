// A button's views, state and commands. What the user does to it is in button_input.cpp.
#include "sprite/controls/button.h"

#include "base/xml/description.h"
#include "image/holder/animation.h"
#include "image/raster/draw_context.h"
#include "image/raster/image_filters.h"
#include "sprite/controls/animation_sprite.h"
#include "sprite/controls/pieces.h"
#include "sprite/forms/form_resource_manager.h"
#include "sprite/text/font_image.h"

namespace pimora {
namespace {

constexpr int32_t kDefaultStatusParameter = 1;
constexpr int32_t kDefaultRightClickParameter = 2;

// For each view, the one whose image is reflected when it has none.
constexpr std::array<ButtonView, kButtonViewCount> kReflectionFallback = {
    kViewNormal, kViewNormal, kViewFocus, kViewPushed, kViewNormal, kViewPushed, kViewPushedFocus};

// The held-down view is not among these, because holding a button changes its view and not its
// state.
constexpr bool IsCheckedState(ButtonView state) {
  return state == kViewPushed || state == kViewPushedFocus || state == kViewPushDisabled;
}

// Moves a state to its checked or unchecked twin and keeps its look: kViewFocus with `checked`
// becomes kViewPushedFocus. Values from kViewDisabled up count as disabled, so the order of
// ButtonView matters here.
constexpr ButtonView WithCheck(ButtonView state, bool checked) {
  if (state >= kViewDisabled) return checked ? kViewPushDisabled : kViewDisabled;
  if (state == kViewFocus || state == kViewPushedFocus) {
    return checked ? kViewPushedFocus : kViewFocus;
  }
  return checked ? kViewPushed : kViewNormal;
}

// Gives null when the copy cannot be made or the conversion fails.
ImageRef ConvertToRgba(const ImageRef& piece) {
  ImageRef copy = CreateControlImage(SizeOf(piece));
  return copy && ConvertImageFormat(*copy, *piece).Succeeded() ? copy : nullptr;
}

}  // namespace

EButtonSprite::EButtonSprite() { ESpriteInterface::SetFlags(GetFlags() | kSpriteTabStop); }

bool EButtonSprite::IsImageButton() const {
  return type_ == ButtonType::kImage || type_ == ButtonType::kImagePerView;
}

bool EButtonSprite::IsCheckable() const {
  return type_ == ButtonType::kCheck || type_ == ButtonType::kRadio;
}

// The views

ZAMError EButtonSprite::Create(const ButtonStyleParam& style) {
  // An image style is finished here. For any other type CreateImageViews() fails before it has
  // changed anything, and the views are painted instead.
  if (CreateImageViews(style).Succeeded()) return zamErrSuccess;

  type_ = style.type;
  style_flags_ = style.flags;
  hit_mask_ = style.mask;
  text_ = style.text_styles[kViewNormal].text;
  // Kept rather than returned at once, so that a button whose views were made only in part still
  // takes keys and shows its current view.
  const ZAMError result = ComposeViews(style);
  SetKeyInput(true);
  SetViewState(state_);
  return result;
}

ZAMError EButtonSprite::CreateImageViews(const ButtonStyleParam& style) {
  const bool per_view = style.type == ButtonType::kImagePerView;
  if (!per_view && style.type != ButtonType::kImage) return zamErrGeneral;

  type_ = style.type;
  style_flags_ = style.flags;
  hit_mask_ = style.mask;
  for (size_t view = 0; view < views_.size(); ++view) {
    // The views share references to the style's images. With kImagePerView the normal image fills
    // in where a view has none; with kImage it serves all of them.
    views_[view] = per_view && style.images[view] ? style.images[view] : style.images[kViewNormal];
  }
  SetViewState(state_);
  return zamErrSuccess;
}

ZAMError EButtonSprite::ComposeViews(const ButtonStyleParam& style) {
  for (size_t view = 0; view < views_.size(); ++view) {
    const std::span<const ButtonView> stand_ins = StandInsFor(static_cast<ButtonView>(view));
    const auto stand_in = std::ranges::find_if(
        stand_ins, [&](ButtonView other) { return bool{style.images[other]}; });
    const size_t source = stand_in != stand_ins.end() ? static_cast<size_t>(*stand_in) : view;

    views_[view] = CreateControlImage(style.size);
    // Views painted before the failure stay, and later ones keep what they held.
    if (!views_[view]) return kControlImageNotCreated;
    pieces_[view] = ConvertToRgba(style.images[source]);
    text_styles_[view] = style.text_styles[source];
    PaintView(view);
  }
  return zamErrSuccess;
}

// Builds one view from its stored piece and text style, so it can run again whenever the text or
// the font changes.
void EButtonSprite::PaintView(size_t view) {
  const PIXImageBuffer* const image = views_[view].get();
  OXN_DRAW_CONTEXT context;
  if (image == nullptr || context.SetTarget(image).Failed()) return;
  // The image may still hold the previous text, which would show through the new one.
  FillImageBuffer(*image, 0).Ignore();
  CopyPiece(context, pieces_[view], {});

  const TextStyleParam& style = text_styles_[view];
  if (style.text.empty() || context.SetTarget(image, &style.area).Failed()) return;
  ERealFontImage layout;
  LayoutTextStyle(layout, style);
  DrawTextStyle(context, layout, style);
}

// The views go first, so that the last call attaches no image. Notification and reflection are
// dropped before that call, so neither of them acts on it. The pieces and text styles stay.
void EButtonSprite::ReleaseViews() {
  views_ = {};
  status_parameter_.reset();
  reflection_target_.clear();
  SetViewState(state_);
}

// Gives all views the same text and repaints them in place. Their image pointers do not change, so
// ChangeState() sees no new image to attach, and InvalidateInParent() has to announce the new
// content.
ZAMError EButtonSprite::SetText(std::u16string_view text) {
  if (IsImageButton()) return zamErrGeneral;
  text_ = text;
  for (size_t view = 0; view < views_.size(); ++view) {
    text_styles_[view].text = text_;
    PaintView(view);
  }
  InvalidateInParent();
  SetViewState(state_);
  return zamErrSuccess;
}

void EButtonSprite::SetSpriteFontFace(std::u16string_view face) {
  for (TextStyleParam& style : text_styles_) style.font.SetFace(face);
  // SetText() assigns to text_, so it is given a copy and not a view of the string being
  // overwritten.
  SetText(std::u16string(text_)).Ignore();
}

// The state

bool EButtonSprite::IsChecked() const { return IsCheckable() && IsCheckedState(state_); }

// Has no effect on a button that is neither a check box nor a radio button.
void EButtonSprite::SetChecked(bool checked) {
  if (IsCheckable()) SetViewState(WithCheck(state_, checked));
}

void EButtonSprite::SetViewState(ButtonView state) {
  // Passing the present state along leaves the button something to return to when it is let go.
  if (state == kViewActivePushed) return ChangeState(state_, kViewActivePushed);

  // Asking for the state that it already has keeps a held button down.
  ChangeState(state, WithFocusLook(state, state == state_ ? view_ : state));
}

// With the focus, the normal and pushed states take their focus look whatever view was asked for.
// Without it, a focus view gives way to the state: kViewNormal with kViewFocus gives kViewNormal.
// Under the pointer the state is itself a focus one, so that look remains.
ButtonView EButtonSprite::WithFocusLook(ButtonView state, ButtonView view) const {
  if (!focused_) return view == kViewFocus || view == kViewPushedFocus ? state : view;
  if (state == kViewNormal) return kViewFocus;
  return state == kViewPushed ? kViewPushedFocus : view;
}

void EButtonSprite::ChangeState(ButtonView state, ButtonView view) {
  // Only the view turns to a disabled one. The state is stored as asked, ready for when the button
  // is enabled again.
  if (!IsEnabled()) view = WithCheck(kViewDisabled, IsCheckedState(state));
  // Compares with the old view, so it must come before the assignments below, and showing the same
  // view again reports nothing. The receiver still finds the old state and view if it asks the
  // button.
  if (status_parameter_ && view != view_) NotifyCommand(this, view, *status_parameter_).Ignore();

  state_ = state;
  view_ = view;
  // Several views may share one image, in which case a change of view attaches nothing.
  if (views_[view].get() != GetImage()) AttachImage(views_[view].get());
  // The others are given unchecked states, so their own ChangeState() does not come back here and
  // the recursion ends.
  if (type_ == ButtonType::kRadio && IsCheckedState(state)) UncheckGroup();
  if (!reflection_target_.empty()) Reflect();
}

// Walks away from this button in each direction in turn. The end of the group, or a neighbour that
// is not a button, stops the walk on that side.
void EButtonSprite::UncheckGroup() {
  const ESpriteInterface* const parent = GetParentInterface();
  if (parent == nullptr) return;
  for (const bool forward : {false, true}) {
    EButtonSprite* button = this;
    while ((button = CastToEButtonSprite(parent->GetGroupNeighbour(button, forward))) != nullptr) {
      button->SetViewState(WithCheck(button->state_, false));
    }
  }
}

void EButtonSprite::Reflect() {
  const ESpriteInterface* const page = GetParentInterface();
  const EFormResourceManager* const skin = page != nullptr ? page->GetResourceLink() : nullptr;
  if (skin == nullptr) return;
  auto* const target =
      CastTo<EAnimationSprite>(page->FindSpriteByID(reflection_target_, /*recursive=*/true));
  if (target == nullptr) return;

  // Tries the current view's resource, first as an animation and then as a still image, and goes
  // on to the fallback view when neither is found. If the normal view has none either, the
  // target's image is taken away.
  for (ButtonView view = view_;; view = kReflectionFallback[view]) {
    const std::u16string& name = reflection_images_[view];
    if (const auto* animation = CastTo<PIXAnimation>(skin->FindResource(name))) {
      return target->AttachAnimation(*animation);
    }
    if (const ImageRef image = skin->GetImageView(name)) {
      return target->CreateImageReference(image.get());
    }
    if (view == kViewNormal) return target->AttachImage(nullptr);
  }
}

void EButtonSprite::Enable(bool enable) {
  EStaticTextSprite::Enable(enable);
  // SetViewState() keeps the present view when the state does not change, so a disabled view would
  // otherwise survive enabling. Disabling also ends a press, while enabling a button that is held
  // leaves it held.
  if (!enable || view_ != kViewActivePushed) view_ = state_;
  SetViewState(state_);
}

// Options

void EButtonSprite::SetStatusNotification(bool on, int32_t parameter) {
  status_parameter_ = on ? std::optional(parameter) : std::nullopt;
}

void EButtonSprite::SetRightClick(bool on, int32_t parameter) {
  right_click_parameter_ = on ? std::optional(parameter) : std::nullopt;
}

// A negative `before` or an interval of 0 or less stops the repeating, because OnTimer() makes the
// same test. The timer flag stays set in that case.
void EButtonSprite::SetPushRepeat(int32_t before, int32_t interval) {
  before_repeat_ = before;
  repeat_interval_ = interval;
  if (before >= 0 && interval > 0) SetFlags(GetFlags() | kSpriteTakesTimer);
}

void EButtonSprite::ReadReflection(const EDescription& element) {
  reflection_target_ = element.GetAttrString(u"target");
  for (const EDescription* child : element.GetElements()) {
    for (size_t view = 0; view < kButtonViewNames.size(); ++view) {
      if (child->GetTagName() != kButtonViewNames[view]) continue;
      // A view that the element does not mention keeps the name from an earlier command.
      reflection_images_[view] = child->GetAttrString(u"image");
    }
  }
  // Shows the reflection at once, since ChangeState() reflects even when the view stays the same.
  SetViewState(state_);
}

ZAMError EButtonSprite::SendCommand(const EDescription& description) {
  for (const EDescription* command : description.GetElements()) {
    if (command->HasTag(u"status_reflection")) {
      ReadReflection(*command);
    } else if (command->HasTag(u"status_notification")) {
      SetStatusNotification(true, command->GetAttrInteger(u"parameter", kDefaultStatusParameter));
    } else if (command->HasTag(u"right_click")) {
      SetRightClick(true, command->GetAttrInteger(u"parameter", kDefaultRightClickParameter));
    } else if (command->HasTag(u"push_repeat")) {
      SetPushRepeat(command->GetAttrInteger(u"before_repeat"),
                    command->GetAttrInteger(u"interval"));
    }
  }
  // The base class gets the whole description, including the commands already handled above.
  return EStaticTextSprite::SendCommand(description);
}

// Buttons by their ID

ZAMError ESpriteInterface::IsButtonCheckedByID(std::u16string_view id, bool& checked) const {
  // When no such button is found, `checked` keeps the caller's value.
  const EButtonSprite* const button = CastToEButtonSprite(FindSpriteByID(id, /*recursive=*/true));
  if (button != nullptr) checked = button->IsChecked();
  return SuccessIf(button != nullptr);
}

// Success means that the button was found. For one that cannot be checked, nothing changes.
ZAMError ESpriteInterface::CheckButtonByID(std::u16string_view id, bool check) {
  EButtonSprite* const button = CastToEButtonSprite(FindSpriteByID(id, /*recursive=*/true));
  if (button != nullptr) button->SetChecked(check);
  return SuccessIf(button != nullptr);
}

}  // namespace pimora
