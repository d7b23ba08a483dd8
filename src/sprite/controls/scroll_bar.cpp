#include "sprite/controls/scroll_bar.h"

#include "base/xml/description.h"
#include "image/raster/draw_context.h"
#include "sprite/controls/pieces.h"

namespace pimora {
namespace {

constexpr std::u16string_view kUpButtonId = u"ID_PREV";
constexpr std::u16string_view kDownButtonId = u"ID_NEXT";
constexpr int32_t kUpButtonPriority = 0;
constexpr int32_t kDownButtonPriority = 16;
constexpr int32_t kThumbPriority = 16;
constexpr int32_t kTrackPriority = 17;

// Milliseconds.
constexpr int32_t kBeforeRepeat = 1000;
constexpr int32_t kRepeatInterval = 200;

const ImageRef& OwnOrNormal(const std::array<ImageRef, kThumbStateCount>& images, size_t state) {
  return images[state] ? images[state] : images[kThumbNormal];
}

// Null when the buttons leave no room for a track.
ImageRef PaintTrack(const ScrollBarStyleParam& style, const ImageRef& column) {
  const Axis axis{style.horizontal};
  const int32_t breadth = axis.Across(column ? SizeOf(column) : style.size);
  ImageRef track = CreateControlImage(axis.MakeSize(style.track_length, breadth));

  OXN_DRAW_CONTEXT context;
  if (!track || !column || context.SetTarget(track.get()).Failed()) return track;
  for (int32_t offset = 0; offset < style.track_length; offset += axis.Along(SizeOf(column))) {
    CopyPiece(context, column, axis.MakePoint(offset));
  }
  return track;
}

}  // namespace

// Creation

ZAMError EScrollBarSprite::Create(const ScrollBarStyleParam& style) {
  DetachAllSprites();
  if (CreateControlImage(*this, style.size) == nullptr) return kControlImageNotCreated;
  RETURN_IF_ERROR(
      AddButton(up_button_, kUpButtonId, kUpButtonPriority, style.up_button, style.up_position));
  RETURN_IF_ERROR(AddButton(down_button_, kDownButtonId, kDownButtonPriority, style.down_button,
                            style.down_position));
  RETURN_IF_ERROR(CreatePictures(style));

  const Axis axis{style.horizontal};
  const Rect& margins = style.track_margins;
  const int64_t taken = int64_t{axis.Along(SizeOf(thumb_images_[kThumbNormal]))} +
                        axis.Along(margins.Corner()) +
                        axis.Along(Point{margins.right, margins.bottom});
  horizontal_ = style.horizontal;
  thumb_origin_ = style.track_position + margins.Corner();
  travel_ = SaturateCoordinate(std::max<int64_t>(style.track_length - taken, 1));
  line_step_ = kDefaultLineStep;
  grab_.reset();

  track_.SetPosition(style.track_position);
  AddSprite(kTrackPriority, &track_);
  AddSprite(kThumbPriority, &thumb_);
  track_.SetVisible(true);
  thumb_.SetVisible(true);
  SetRange(0);
  return zamErrSuccess;
}

ZAMError EScrollBarSprite::AddButton(EButtonSprite& button, std::u16string_view id,
                                     int32_t priority, const ButtonStyleParam& style,
                                     Point position) {
  if (style.type == ButtonType::kNone) return zamErrSuccess;
  RETURN_IF_ERROR(button.Create(style));
  button.SetPushRepeat(kBeforeRepeat, kRepeatInterval);
  button.SetPosition(position);
  button.SetSpriteID(id);
  AddSprite(priority, &button);
  button.SetVisible(true);
  SetFlags(GetFlags() | kSpriteTakesTimer | kSpriteTabStop);
  return zamErrSuccess;
}

ZAMError EScrollBarSprite::CreatePictures(const ScrollBarStyleParam& style) {
  for (size_t state = 0; state < kThumbStateCount; ++state) {
    track_images_[state] = PaintTrack(style, OwnOrNormal(style.columns, state));
    thumb_images_[state] = OwnOrNormal(style.thumbs, state);
    if (!thumb_images_[state]) return u"つまみ画像が指定されていません。";
  }
  return zamErrSuccess;
}

void EScrollBarSprite::SetFocusSound(std::u16string_view name) {
  up_button_.SetFocusSound(name);
  down_button_.SetFocusSound(name);
}

void EScrollBarSprite::SetPushedSound(std::u16string_view name) {
  up_button_.SetPushedSound(name);
  down_button_.SetPushedSound(name);
}

// The look

void EScrollBarSprite::ShowTrack(ThumbState state) {
  PIXImageBuffer* const image = track_images_[state].get();
  if (image != track_.GetImage()) track_.AttachImage(image);
}

void EScrollBarSprite::ShowThumb(ThumbState state) {
  PIXImageBuffer* const image = thumb_images_[state].get();
  if (image != thumb_.GetImage()) thumb_.AttachImage(image);
}

void EScrollBarSprite::ShowRestingLook() {
  up_button_.Enable(IsLive());
  down_button_.Enable(IsLive());
  ShowTrack(IsLive() ? kThumbNormal : kThumbDisabled);
  ShowThumb(IsLive() ? kThumbNormal : kThumbDisabled);
}

void EScrollBarSprite::Enable(bool enable) {
  ESpriteInterface::Enable(enable);
  if (enable) {
    SetRange(range_);
  } else {
    ShowRestingLook();
  }
}

// Range and position

void EScrollBarSprite::SetRange(int32_t range) {
  range_ = std::max(range, 0);
  ShowRestingLook();
  if (range_ > 0) {
    SetPos(position_);
  } else {
    position_ = 0;
    thumb_.SetPosition(thumb_origin_);
  }

  if (const auto target = target_.lock()) {
    horizontal_ ? target->SetHorzScrollRange(range) : target->SetVertScrollRange(range);
  }
}

void EScrollBarSprite::SetPos(int32_t position) {
  if (range_ == 0) return;
  position_ = std::clamp(position, 0, range_);
  thumb_.SetPosition(PosToPoint(position_));

  if (const auto target = target_.lock()) {
    horizontal_ ? target->SetHorzScrollPos(position_) : target->SetVertScrollPos(position_);
  }
}

void EScrollBarSprite::SetTarget(ESpriteInterface* control) {
  target_.reset();
  if (control == nullptr) return;
  SetRange(horizontal_ ? control->GetHorzScrollRange() : control->GetVertScrollRange());
  SetPos(horizontal_ ? control->GetHorzScrollPos() : control->GetVertScrollPos());
  target_ = control->Watch();
}

int32_t EScrollBarSprite::PointToPos(Point point) const {
  const int64_t offset = Axis{horizontal_}.Along(point - thumb_origin_);
  const int64_t halves = 2 * offset * range_ / travel_;
  return SaturateCoordinate((halves + 1) >> 1);
}

Point EScrollBarSprite::PosToPoint(int32_t position) const {
  if (range_ == 0) return thumb_origin_;
  const int32_t offset = SaturateCoordinate(int64_t{travel_} * position / range_);
  return thumb_origin_ + Axis{horizontal_}.MakePoint(offset);
}

ZAMError EScrollBarSprite::SendCommand(const EDescription& description) {
  for (const EDescription* command : description.GetElements()) {
    if (!command->HasTag(u"bar")) continue;
    SetRange(command->GetAttrInteger(u"range"));
    SetPos(command->GetAttrInteger(u"pos"));
  }
  return ESpriteInterface::SendCommand(description);
}

// Input

void EScrollBarSprite::MoveAndReport(int64_t position, Notification notification) {
  SetPos(SaturateCoordinate(position));
  ESpriteInterface::NotifyCommand(this, notification, position_).Ignore();
}

ZAMError EScrollBarSprite::NotifyCommand(ESpriteInterface* sender, int32_t notification,
                                         int32_t parameter) {
  const std::u16string_view id =
      sender != nullptr && sender != this ? sender->GetSpriteID().view() : u"";
  if (id != kUpButtonId && id != kDownButtonId) {
    return ESpriteInterface::NotifyCommand(sender, notification, parameter);
  }
  MoveAndReport(int64_t{position_} + (id == kUpButtonId ? -line_step_ : line_step_), kLineStepped);
  return zamErrSuccess;
}

bool EScrollBarSprite::IsHitSprite(Point point) const {
  const Point local = ParentToLocal(point);
  if (GetImage() == nullptr || !GetImage()->Bounds().Contains(local)) return false;
  return up_button_.IsHitSprite(local) || down_button_.IsHitSprite(local) ||
         track_.GetRectangle().Contains(local) || thumb_.GetRectangle().Contains(local);
}

bool EScrollBarSprite::OnMouseMove(uint32_t keys, Point point) {
  const Point local = ParentToLocal(point);
  if (grab_) {
    const int32_t position = std::clamp(PointToPos(local - *grab_), 0, range_);
    if (position != position_) MoveAndReport(position, kThumbDragged);
    return true;
  }

  const bool handled = ESpriteInterface::OnMouseMove(keys, point);
  if (!IsLive()) return handled;
  const bool over_thumb = thumb_.GetRectangle().Contains(local);
  if (over_thumb || track_.GetRectangle().Contains(local)) ShowTrack(kThumbFocus);
  ShowThumb(over_thumb ? kThumbFocus : kThumbNormal);
  return handled;
}

void EScrollBarSprite::OnMouseLeave(uint32_t keys, Point point) {
  ESpriteInterface::OnMouseLeave(keys, point);
  grab_.reset();
  SetRange(range_);
}

bool EScrollBarSprite::OnSetCursor(Point /*point*/) {
  return SetCursorByName(NameOr(focus_cursor_, kDefaultFocusCursor)).Succeeded();
}

bool EScrollBarSprite::OnMouseWheel(uint32_t /*keys*/, int32_t delta, Point /*point*/) {
  const int64_t step = int64_t{static_cast<int16_t>(delta)} * line_step_ / platform::kWheelNotch;
  if (step != 0) MoveAndReport(position_ - step, kWheelTurned);
  return true;
}

bool EScrollBarSprite::OnLButtonDown(uint32_t keys, Point point) {
  if (ESpriteInterface::OnLButtonDown(keys, point) || !IsLive()) return true;

  const Point local = ParentToLocal(point);
  if (thumb_.GetRectangle().Contains(local)) {
    SetCapture(this);
    grab_ = local - thumb_.GetPosition();
    ShowThumb(kThumbTracking);
  } else if (track_.GetRectangle().Contains(local)) {
    const Size thumb = SizeOf(thumb_images_[kThumbNormal]);
    MoveAndReport(PointToPos(local - Point{thumb.width / 2, thumb.height / 2}), kTrackClicked);
  }
  return true;
}

bool EScrollBarSprite::OnLButtonUp(uint32_t keys, Point point) {
  ESpriteInterface::OnLButtonUp(keys, point);
  if (!grab_) return true;

  grab_.reset();
  ESpriteInterface::NotifyCommand(this, kThumbReleased, position_).Ignore();
  const bool over_thumb = thumb_.GetRectangle().Contains(ParentToLocal(point));
  if (IsLive()) ShowThumb(over_thumb ? kThumbFocus : kThumbNormal);
  ReleaseCapture(nullptr);
  return true;
}

void EScrollBarSprite::OnCaptureCancelled() {
  if (grab_ && IsLive()) ShowThumb(kThumbNormal);
  grab_.reset();
}

}  // namespace pimora
