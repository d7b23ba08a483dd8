// One way of drawing a sprite's image other than as it is.
//
// An effect belongs to one sprite and is replaced, never reconfigured. Its progress is a single
// number, the degree. It takes the image and the placement from the sprite each time it draws, and
// draws nothing while there is no image.
#pragma once

#include <memory>

#include "host/graphics/effects/effect_param.h"
#include "sprite/core/sprite_server.h"

namespace pimora {

class ImageEffect {
 public:
  ImageEffect(const ImageEffect&) = delete;
  ImageEffect& operator=(const ImageEffect&) = delete;
  virtual ~ImageEffect() = default;

  virtual void SetDegree(int32_t /*degree*/) {}
  // For an effect that moves by intervals instead of by the degree.
  virtual void Step(int64_t /*intervals*/) {}
  // The sprite's pixels are no longer what they were.
  virtual void OnImageChanged() {}

  // Ripples and flying pieces reach beyond it, and show there only when that area is repainted.
  virtual Rect GetRectangle() const { return FlatRectangle(); }
  // Whether the image hides what it would hide without the effect.
  virtual bool CoversImageArea() const { return false; }
  virtual void Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t degree) = 0;

 protected:
  ImageEffect(const ESpriteServer& sprite, const EffectParam& param)
      : sprite_(sprite), param_(param) {}

  // Where the image would lie if it were neither scaled nor turned.
  Rect FlatRectangle() const;
  // Rises with the square of the degree, up to kInvisible.
  static uint32_t FadeAt(int32_t degree);

  const ESpriteServer& sprite_;
  const EffectParam param_;
};

// `nFlags` as they hold for the type.
uint32_t EffectiveFlags(const EffectParam& param);

// Null for kNothing. `shape` is the 8-bit mask by which smashed pieces dissolve, and may be null. A
// MeshWarp made here has no mesh; see MeshWarpEffect.
std::unique_ptr<ImageEffect> CreateImageEffect(const ESpriteServer& sprite,
                                               const EffectParam& param, int32_t degree,
                                               ImageRef shape = {});

}  // namespace pimora
