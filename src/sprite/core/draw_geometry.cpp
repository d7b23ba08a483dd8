/*
 * Maps image coordinates to the target, through the matrix if there is one and then by the block's
 * position. Points take the position rounded down; rectangles are rounded outwards.
 */
#include "sprite/core/draw_geometry.h"

#include "base/math/rounding.h"

namespace pimora {
namespace {

bool IsFixedPoint(const ESpriteDrawParam& draw) { return (draw.flags & kDrawFixedPoint) != 0; }

}  // namespace

Point DrawPositionFloor(const ESpriteDrawParam& draw) {
  return IsFixedPoint(draw) ? Point{FixedFloor(draw.x), FixedFloor(draw.y)} : Point{draw.x, draw.y};
}

Point DrawPositionCeiling(const ESpriteDrawParam& draw) {
  return IsFixedPoint(draw) ? Point{FixedCeiling(draw.x), FixedCeiling(draw.y)}
                            : Point{draw.x, draw.y};
}

Point TransformDrawPoint(const ESpriteDrawParam& draw, Point point) {
  if (const AffineAxes* axes = draw.matrix) {
    const double u = point.x;
    const double v = point.y;
    // m0 and m1 say where the image's x axis goes, m2 and m3 where its y axis goes.
    point = {RoundDoubleToInt(u * axes->m0 + v * axes->m2),
             RoundDoubleToInt(u * axes->m1 + v * axes->m3)};
  }
  return point + DrawPositionFloor(draw);
}

Rect TransformDrawRect(const ESpriteDrawParam& draw, const Rect& rect) {
  Point first = {rect.left, rect.top};
  Point last = {rect.right, rect.bottom};
  if (draw.matrix == nullptr) {
    first = first + DrawPositionFloor(draw);
    last = last + DrawPositionCeiling(draw);
    return {first.x, first.y, last.x, last.y};
  }

  // A turned rectangle is no longer upright, so the result encloses its four corners. The margin
  // added here grows with the scale, the one added at the end does not: at scale 2 and position 0,
  // a span from 0 to 10 becomes -3 to 25.
  first = first - Point{1, 1};
  last = last + Point{1, 1};
  Rect hull;
  for (const Point corner : {first, Point{last.x, first.y}, Point{first.x, last.y}, last}) {
    hull = hull.Union(Rect::At(TransformDrawPoint(draw, corner), {1, 1}));
  }
  first = Point{hull.left, hull.top} - Point{1, 1};
  last = Point{hull.right, hull.bottom} + Point{2, 2};
  return {first.x, first.y, last.x, last.y};
}

}  // namespace pimora
