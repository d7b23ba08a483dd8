// A frame with a bar in it that fills from the left, or from the bottom, as a position goes from 0
// to its range. Scripts reach both through the scroll operations of either direction.
#pragma once

#include "sprite/controls/styles.h"
#include "sprite/core/sprite_interface.h"

namespace pimora {

class EProgressBarSprite : public ESpriteInterface {
  ZAM_CLASS(EProgressBarSprite, ESpriteInterface);

  // Needs all six pieces. The length is rounded down to whole tiles.
  ZAMError Create(const ProgressBarStyleParam& style);

  void SetRange(int32_t range);
  void SetPos(int32_t position);

  // Adds <bar>.
  ZAMError SendCommand(const EDescription& description) override;

  int32_t GetVertScrollPos() const override { return position_; }
  int32_t GetHorzScrollPos() const override { return position_; }
  int32_t GetVertScrollRange() const override { return range_; }
  int32_t GetHorzScrollRange() const override { return range_; }
  void SetVertScrollPos(int32_t position) override { SetPos(position); }
  void SetHorzScrollPos(int32_t position) override { SetPos(position); }
  void SetVertScrollRange(int32_t range) override { SetRange(range); }
  void SetHorzScrollRange(int32_t range) override { SetRange(range); }

 private:
  Rect FilledPart() const;
  void Redraw();

  bool horizontal_ = false;
  ImageRef frame_image_;
  ImageRef bar_image_;
  Point bar_position_;
  int32_t bar_start_length_ = 0;
  int32_t bar_end_length_ = 0;
  int32_t range_ = 0;
  int32_t position_ = 0;
};

}  // namespace pimora
