// Where and how an image sprite shows its image. Scripts see these fields under the same names.
#pragma once

#include <cstdint>

#include "image/geometry.h"
#include "image/raster/draw_param.h"

namespace pimora {

// Beside the draw flags of draw_param.h, `nFlags` has four bits that the rasteriser never sees.
constexpr uint32_t kSpriteOwnFlags = 0xF000;
constexpr uint32_t kSpritePlaced3D = 0x8000;

struct SpriteParam {
  uint32_t nFlags = 0;
  // The point `ptRevCenter` of the image lands on `ptDstPos` of the parent. Both are 16.16 with
  // kDrawFixedPoint, though the fraction of an untransformed sprite counts only with kDrawSmooth.
  Point ptDstPos = {};
  Point ptRevCenter = {};
  float rHorzUnit = 1;
  float rVertUnit = 1;
  float rRevAngle = 0;        // Degrees.
  float rCrossingAngle = 90;  // From the image's x axis to its y axis.
  Pixel rgbDimColor = 0;
  Pixel rgbLightColor = kColorMask;
  uint32_t nTransparency = 0;  // kInvisible and above hide the sprite.
  float rZOrder = 0;
  Pixel rgbColorParam1 = 0;
  float rZScale = 0;  // With kSpritePlaced3D, the depth at which the sprite has its natural size.

  friend bool operator==(const SpriteParam&, const SpriteParam&) = default;
};

}  // namespace pimora
