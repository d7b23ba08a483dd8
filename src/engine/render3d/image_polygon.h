// One unlit polygon that is drawn on its own, outside any scene: a sprite turned in space.
#pragma once

#include <cstdint>
#include <span>

#include "base/math/matrix.h"
#include "engine/render3d/color_pair.h"
#include "image/image_buffer.h"

namespace pimora {

// These may be joined by kShadingWrap, kShadingAlphaTest and kShadingBilinear.
constexpr uint32_t kImagePolygonUseDepth = 0x04;
constexpr uint32_t kImagePolygonInImageSpace = 0x10;
constexpr uint32_t kImagePolygonOnScreenPlane = 0x20;  // z is replaced by the view's scale.
constexpr uint32_t kImagePolygonCentered = 0x40;       // x and y count from the view's centre.

struct ImagePolygon {
  uint32_t flags = 0;
  uint32_t transparency = 0;
  E3DColorPair colors = {};               // These show only where there is no image.
  const PIXImageBuffer* image = nullptr;  // Full and of 32 bits; must last until it is drawn.
  const PIXImageBuffer* second_image = nullptr;
  uint32_t attenuation = 0;
  std::span<const E3DColorPair> vertex_colors = {};

  // The corners on the image. In image space, fewer than three stand for the whole image.
  std::span<const PointF> points = {};

  // Without kImagePolygonInImageSpace.
  std::span<const E3DVertex> vertices = {};

  // With it, a point goes to matrix * (point - anchor) + translation.
  E3DVector translation = {};
  PointF anchor = {};
  const E3DMatrix* matrix = nullptr;
};

}  // namespace pimora
