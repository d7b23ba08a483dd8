/*
 * Makes the picture for a degree in steps: Draw() asks BuildFrame() for it, which has
 * BuildLevels() supply the two copies on either side and fades between them. The copies stay until
 * OnImageChanged() drops them, so it must be called whenever the image changes, or old pixels go
 * on showing. The finished frame is kept with its degree and drawn again as long as the degree
 * stays the same.
 */
#include "host/graphics/effects/blur_effect.h"

#include <algorithm>

#include "engine/render3d/render_context.h"
#include "image/codec/frame_operations.h"

namespace pimora {
namespace {

constexpr int32_t kDegreesPerLevel = 64;
constexpr int kPassesPerLevel = 16;

ImageRef CreateCanvasFor(const PIXImageBuffer& image) {
  // Without alpha in the canvas, the holes of such an image would be lost in every copy.
  const bool has_holes = image.HasAlpha() || image.HasTransparentIndex();
  return CreateImageBuffer(has_holes ? kImageRgba : kImageRgb, image.width, image.height, 32);
}

void DrawSharp(const PIXImageBuffer& level, const PIXImageBuffer& image) {
  OXN_DRAW_CONTEXT context;
  if (context.SetTarget(&level).Succeeded()) context.DrawImage({.image = &image});
}

void DrawSofter(const PIXImageBuffer& level, const PIXImageBuffer& previous) {
  SmoothFrameImage(level, previous).Ignore();
  // The first pass above reads the previous level and the other 15 work in place. Level 1 has thus
  // been smoothed 16 times, and level 4 64 times.
  for (int pass = 1; pass < kPassesPerLevel; ++pass) SmoothFrameImage(level).Ignore();
}

}  // namespace

BlurEffect::BlurEffect(const ESpriteServer& sprite, const EffectParam& param)
    : ImageEffect(sprite, param) {
  // Now, because what a script drew into the image is lost when the degree next changes.
  if (sprite.GetImage() != nullptr) BuildLevels(*sprite.GetImage(), 1);
}

void BlurEffect::OnImageChanged() {
  levels_.clear();
  frame_ = nullptr;
  frame_degree_.reset();
}

bool BlurEffect::BuildLevels(const PIXImageBuffer& image, size_t count) {
  // Goes on from the levels that exist. When there is no room, those already made are kept for the
  // next try.
  while (levels_.size() < count) {
    ImageRef level = CreateCanvasFor(image);
    if (!level) return false;
    if (levels_.empty()) {
      DrawSharp(*level, image);
    } else {
      DrawSofter(*level, *levels_.back());
    }
    levels_.push_back(std::move(level));
  }
  return true;
}

bool BlurEffect::BuildFrame(const PIXImageBuffer& image, int32_t degree) {
  // Stopping at 255 keeps `level` within 0 to 3, so that `level + 1` is at most the fifth copy.
  // Degree 96 gives level 1 and a weight of 32/63. At 63 the weight is full, which shows the same
  // copy as 64 does with weight 0, so the change of level is not seen.
  const int32_t softness = std::clamp(degree, 0, kFullDegree - 1);
  const auto level = static_cast<size_t>(softness / kDegreesPerLevel);
  const uint32_t weight =
      static_cast<uint32_t>(softness % kDegreesPerLevel) * kInvisible / (kDegreesPerLevel - 1);

  if (!frame_) frame_ = CreateCanvasFor(image);
  OXN_DRAW_CONTEXT context;
  if (!frame_ || !BuildLevels(image, level + 2) || context.SetTarget(frame_.get()).Failed()) {
    return false;
  }
  CopyImagePixels(*frame_, {}, *levels_[level], Box::From(frame_->Bounds()));
  context.DrawImage({.flags = kModeCrossFade,
                     .image = levels_[level + 1].get(),
                     .transparency = kInvisible - weight});
  if (param_.type == EffectType::kShadingLight) {
    context.PrepareRectangle(frame_->Bounds(), kColorMask, kInvisible - FadeAt(degree),
                             kShapeBlend);
    context.FillShape();
  }
  // Set last, so a frame that could not be finished is tried again at the next draw.
  frame_degree_ = degree;
  return true;
}

void BlurEffect::Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t degree) {
  if (frame_degree_ != degree && !BuildFrame(image, degree)) return;
  ESpriteDrawParam draw = sprite_.GetDrawParam();
  draw.image = frame_.get();
  if (param_.type == EffectType::kShadingOff && (param_.nFlags & kEffectFadesOut)) {
    draw.transparency = FadeAt(degree);
  }
  target.GetDrawContext().DrawImage(draw);
}

}  // namespace pimora
