#include "sprite/controls/progress_bar.h"

#include "base/xml/description.h"
#include "image/raster/draw_context.h"
#include "sprite/controls/pieces.h"

namespace pimora {
namespace {

constexpr int32_t kInitialRange = 100;

}  // namespace

ZAMError EProgressBarSprite::Create(const ProgressBarStyleParam& style) {
  if (!style.frame.IsComplete() || !style.bar.IsComplete()) return zamErrGeneral;
  const Axis axis{style.horizontal};
  const int32_t tile_count = CountStripTiles(style.frame, axis, axis.Along(style.size));
  const int32_t length = axis.Along(MeasureStrip(style.frame, axis, tile_count));
  const Size size = axis.MakeSize(length, axis.Across(style.size));

  ImageRef frame = CreateControlImage(size);
  ImageRef bar = CreateControlImage(MeasureStrip(style.bar, axis, tile_count));
  if (!frame || !bar || CreateControlImage(*this, size) == nullptr) return zamErrGeneral;
  SetBackFill(false);
  PaintStrip(*frame, style.frame, axis, tile_count);
  PaintStrip(*bar, style.bar, axis, tile_count);

  horizontal_ = style.horizontal;
  frame_image_ = std::move(frame);
  bar_image_ = std::move(bar);
  bar_position_ = style.bar_position;
  bar_start_length_ = axis.Along(SizeOf(style.bar.left));
  bar_end_length_ = axis.Along(SizeOf(style.bar.right));
  range_ = kInitialRange;
  position_ = 0;
  Redraw();
  return zamErrSuccess;
}

void EProgressBarSprite::SetRange(int32_t range) {
  range = std::max(range, 0);
  if (range == range_) return;
  range_ = range;
  position_ = std::min(position_, range);
  Redraw();
}

void EProgressBarSprite::SetPos(int32_t position) {
  position = std::clamp(position, 0, range_);
  if (position == position_) return;
  position_ = position;
  Redraw();
}

ZAMError EProgressBarSprite::SendCommand(const EDescription& description) {
  for (const EDescription* command : description.GetElements()) {
    if (!command->HasTag(u"bar")) continue;
    SetRange(command->GetAttrInteger(u"range"));
    SetPos(command->GetAttrInteger(u"pos"));
  }
  return ESpriteInterface::SendCommand(description);
}

// Of the bar's image. The far end piece shows only when the bar is full.
Rect EProgressBarSprite::FilledPart() const {
  Rect part = bar_image_->Bounds();
  if (position_ >= range_) return part;

  const int32_t length = Axis{horizontal_}.Along(SizeOf(bar_image_));
  const int64_t way = length - bar_start_length_ - bar_end_length_;
  const int32_t filled = bar_start_length_ + static_cast<int32_t>(way * position_ / range_);
  if (horizontal_) {
    part.right = filled;
  } else {
    part.top = length - filled;
  }
  return part;
}

void EProgressBarSprite::Redraw() {
  OXN_DRAW_CONTEXT context;
  if (!frame_image_ || GetImage() == nullptr || context.SetTarget(GetImage()).Failed()) return;

  CopyPiece(context, frame_image_, {});
  if (position_ > 0) {
    const Rect part = FilledPart();
    const Point corner = bar_position_ + part.Corner();
    context.DrawImage({.flags = kDrawBlend,
                       .x = corner.x,
                       .y = corner.y,
                       .image = bar_image_.get(),
                       .source_rect = &part});
  }
  InvalidateRect(nullptr);
}

}  // namespace pimora
