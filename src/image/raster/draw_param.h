// Everything that describes one image draw.
#pragma once

#include <cstdint>
#include <span>

#include "image/image_buffer.h"
#include "image/raster/affine.h"

namespace pimora {

// Draw flags. Scripts pass these as numbers.
constexpr uint32_t kDrawBlend = 0x01;        // Compose by the source's alpha.
constexpr uint32_t kDrawCoverage = 0x02;     // The source is an 8-bit mask, such as text.
constexpr uint32_t kDrawDepthTest = 0x04;    // Test `z` against the second image.
constexpr uint32_t kDrawTransformed = 0x08;  // Sample the source even without a matrix.
constexpr uint32_t kDrawSmooth = 0x10;       // Bilinear sampling and sub-pixel positions.
constexpr uint32_t kDrawNoSmooth = 0x20;     // Overrides kDrawSmooth.
constexpr uint32_t kDrawFixedPoint = 0x40;   // `x` and `y` are 16.16.
constexpr uint32_t kDrawPolygon = 0x80;      // Draw only inside `vertices`.

// One tone effect, applied to the source. The byte's low seven bits are its index; the top bit
// only serves to make index 0 differ from "none". An unknown index has no effect.
constexpr uint32_t kDrawEffectMask = 0x00FF0000;
constexpr uint32_t kEffectAddColor = 0x00800000;
constexpr uint32_t kEffectModulate = 0x00820000;
constexpr uint32_t kEffectPremultiply = 0x00880000;
constexpr uint32_t kEffectColorKey = 0x00890000;

// One blend mode, coded in the same way. An unknown index is refused.
constexpr uint32_t kDrawModeMask = 0xFF000000;
constexpr uint32_t kModeAdd = 0x80000000;
constexpr uint32_t kModeSubtract = 0x81000000;
constexpr uint32_t kModeMultiply = 0x82000000;
constexpr uint32_t kModeDodge = 0x83000000;
constexpr uint32_t kModeLighten = 0x84000000;
constexpr uint32_t kModeDarken = 0x85000000;
constexpr uint32_t kModeCrossFade = 0x88000000;
constexpr uint32_t kModeTransmit = 0x89000000;

// Transparency runs from 0, opaque, to this.
constexpr uint32_t kInvisible = 256;

// The pointers are read during PrepareDraw(). Only the pixels must last until Draw().
struct ESpriteDrawParam {
  uint32_t flags = 0;
  int32_t x = 0;  // Where the source's top-left corner goes.
  int32_t y = 0;
  const PIXImageBuffer* image = nullptr;
  const Rect* source_rect = nullptr;  // Null: the whole image.
  Pixel dim_color = 0;                // kDrawCoverage: the colour at coverage 0...
  Pixel light_color = 0;              // ...and at full coverage.
  uint32_t transparency = 0;
  float z = 0;                            // Not negative. Smaller is nearer.
  const AffineAxes* matrix = nullptr;     // Null: the identity.
  Pixel color_parameter = 0;              // Of the tone effect.
  std::span<const PointF> vertices = {};  // kDrawPolygon: in target pixels.
};

}  // namespace pimora
