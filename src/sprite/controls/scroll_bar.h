// A scroll bar: two buttons, a track and a thumb, standing for a position from 0 to a range.
//
// What the user does is reported to the parent, with the position as the parameter. Every change,
// whoever makes it, is also passed to the target, the control that the bar scrolls; nothing flows
// back from there. With a range of 0 the bar looks and acts disabled.
#pragma once

#include <memory>

#include "sprite/controls/button.h"

namespace pimora {

class EScrollBarSprite : public ESpriteInterface {
  ZAM_CLASS(EScrollBarSprite, ESpriteInterface);

  enum Notification : int32_t {
    kWheelTurned = 0,
    kLineStepped = 1,
    kTrackClicked = 3,
    kThumbDragged = 4,
    kThumbReleased = 5,
  };

  ZAMError Create(const ScrollBarStyleParam& style);

  void SetRange(int32_t range);
  void SetPos(int32_t position);
  // Takes over the control's range and position. The control may be destroyed before the bar.
  void SetTarget(ESpriteInterface* control);
  void SyncWithTarget() { SetTarget(target_.lock().get()); }

  // For each click of a button and each notch of the wheel.
  void SetLineStep(int32_t step) { line_step_ = std::max(step, 1); }
  void SetFocusCursor(std::u16string_view name) { focus_cursor_ = name; }
  void SetFocusSound(std::u16string_view name);
  void SetPushedSound(std::u16string_view name);

  // Between the thumb's corner, in the bar's own coordinates, and the nearest position.
  int32_t PointToPos(Point point) const;
  Point PosToPoint(int32_t position) const;

  int32_t GetVertScrollPos() const override { return position_; }
  int32_t GetHorzScrollPos() const override { return position_; }
  int32_t GetVertScrollRange() const override { return range_; }
  int32_t GetHorzScrollRange() const override { return range_; }
  void SetVertScrollPos(int32_t position) override { SetPos(position); }
  void SetHorzScrollPos(int32_t position) override { SetPos(position); }
  void SetVertScrollRange(int32_t range) override { SetRange(range); }
  void SetHorzScrollRange(int32_t range) override { SetRange(range); }

  void Enable(bool enable) override;
  // Adds <bar>.
  ZAMError SendCommand(const EDescription& description) override;
  ZAMError NotifyCommand(ESpriteInterface* sender, int32_t notification,
                         int32_t parameter) override;

  bool IsHitSprite(Point point) const override;
  bool OnMouseMove(uint32_t keys, Point point) override;
  void OnMouseLeave(uint32_t keys, Point point) override;
  bool OnSetCursor(Point point) override;
  bool OnMouseWheel(uint32_t keys, int32_t delta, Point point) override;
  bool OnLButtonDown(uint32_t keys, Point point) override;
  bool OnLButtonUp(uint32_t keys, Point point) override;
  void OnCaptureCancelled() override;

 private:
  static constexpr int32_t kDefaultLineStep = 32;

  ZAMError AddButton(EButtonSprite& button, std::u16string_view id, int32_t priority,
                     const ButtonStyleParam& style, Point position);
  ZAMError CreatePictures(const ScrollBarStyleParam& style);
  bool IsLive() const { return range_ > 0 && IsEnabled(); }
  void ShowRestingLook();
  void ShowTrack(ThumbState state);
  void ShowThumb(ThumbState state);
  void MoveAndReport(int64_t position, Notification notification);

  bool horizontal_ = false;
  EButtonSprite up_button_;
  EButtonSprite down_button_;
  EImageSprite track_;
  ESpriteInterface thumb_;
  std::array<ImageRef, kThumbStateCount> track_images_;
  std::array<ImageRef, kThumbStateCount> thumb_images_;
  Point thumb_origin_;  // At position 0.
  int32_t travel_ = 1;  // Pixels from there to the last position.

  int32_t position_ = 0;
  int32_t range_ = 0;
  int32_t line_step_ = kDefaultLineStep;
  std::optional<Point> grab_;  // Where the thumb is held, while it is dragged.
  std::u16string focus_cursor_;
  std::weak_ptr<ESpriteInterface> target_;
};

}  // namespace pimora
