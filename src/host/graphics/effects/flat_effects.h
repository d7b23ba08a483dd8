// The effects that draw the image pixel for pixel. They ignore the sprite's scale and rotation.
#pragma once

#include "host/graphics/effects/image_effect.h"

namespace pimora {

// Fills `sizeView` with copies of the image, which slide by `ptSpeed` in each interval.
class TileEffect final : public ImageEffect {
 public:
  TileEffect(const ESpriteServer& sprite, const EffectParam& param) : ImageEffect(sprite, param) {}

  void Step(int64_t intervals) override;
  Rect GetRectangle() const override;
  void Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t degree) override;

 private:
  Point offset_;  // Of the first copy; never positive.
};

// Takes the image towards white or black. The result replaces what lies below, alpha and all.
class ToneEffect final : public ImageEffect {
 public:
  ToneEffect(const ESpriteServer& sprite, const EffectParam& param) : ImageEffect(sprite, param) {}

  bool CoversImageArea() const override;
  void Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t degree) override;
};

// Shifts each row sideways along a sine wave, which is `nMeshSize` rows from crest to trough.
class RasterScrollEffect final : public ImageEffect {
 public:
  RasterScrollEffect(const ESpriteServer& sprite, const EffectParam& param)
      : ImageEffect(sprite, param) {}

  Rect GetRectangle() const override;
  void Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t degree) override;
};

}  // namespace pimora
