// Where a draw block puts things: from the coordinates of its image to those of the target.
#pragma once

#include <cstdint>

#include "image/raster/draw_param.h"

namespace pimora {

// 16.16 numbers.
constexpr int32_t kFixedOne = 0x10000;

constexpr int32_t FixedFloor(int32_t value) { return value >> 16; }
constexpr int32_t FixedCeiling(int32_t value) {
  return static_cast<int32_t>((int64_t{value} + kFixedOne - 1) >> 16);
}
constexpr int32_t ToFixed(int32_t value) { return SaturateCoordinate(int64_t{value} * kFixedOne); }

// The image's corner in whole pixels, rounded down and up.
Point DrawPositionFloor(const ESpriteDrawParam& draw);
Point DrawPositionCeiling(const ESpriteDrawParam& draw);

Point TransformDrawPoint(const ESpriteDrawParam& draw, Point point);
// With a matrix the result has a margin for what smoothing spreads.
Rect TransformDrawRect(const ESpriteDrawParam& draw, const Rect& rect);

}  // namespace pimora
