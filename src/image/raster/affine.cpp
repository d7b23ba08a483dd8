/*
 * Builds affine maps from scale and angles or from a pair of triangles, and applies them to
 * points. Both builders use the same axes layout, where x' = m0 * x + m2 * y and y' = m1 * x + m3
 * * y, plus an offset. Angles go through one fixed series for sine and cosine.
 */
#include "image/raster/affine.h"

#include <cmath>

#include "base/math/rounding.h"

namespace pimora {
namespace {

constexpr float kPi = 3.1415927F;
constexpr float kFullTurn = 6.2831855F;
constexpr float kOneDegree = 0.017453292F;
constexpr float kSmallestDeterminant = 1.0F / 65536;

}  // namespace

AffineAxes ComputeAffineAxes(Point& origin, const Point* pivot, float scale_x, float scale_y,
                             float angle, float skew, AngleUnit unit) {
  const float to_radians = unit == AngleUnit::kRadians ? 1 : kOneDegree;
  const CosSin x_axis = PolySinCos(angle * to_radians);
  const CosSin y_axis = PolySinCos((angle + skew) * to_radians);
  const AffineAxes axes = {scale_x * x_axis.cos, scale_x * x_axis.sin, scale_y * y_axis.cos,
                           scale_y * y_axis.sin};
  if (pivot != nullptr) {
    // In double, because callers pass 16.16 positions, which a float cannot hold.
    const double x = pivot->x;
    const double y = pivot->y;
    // Subtracts the transformed pivot: with both scales 2, no turn and a skew of 90 degrees, pivot
    // (10, 5) landing on (100, 100) puts the corner at (80, 90).
    origin = {RoundDoubleToInt(origin.x - axes.m0 * x - axes.m2 * y),
              RoundDoubleToInt(origin.y - axes.m1 * x - axes.m3 * y)};
  }
  return axes;
}

std::optional<AffineTransform> SolveAffineFromTriangles(std::span<const PointF, 3> target,
                                                        std::span<const PointF, 3> source) {
  const auto side = [](std::span<const PointF, 3> triangle, size_t to) {
    return PointF{triangle[to].x - triangle[0].x, triangle[to].y - triangle[0].y};
  };
  const PointF from_first = side(source, 1);
  const PointF from_second = side(source, 2);
  const PointF to_first = side(target, 1);
  const PointF to_second = side(target, 2);
  // Twice the signed area of the source triangle. NaN needs its own test because it compares false
  // with the limit.
  const float determinant = from_first.x * from_second.y - from_first.y * from_second.x;
  if (std::isnan(determinant) || std::fabs(determinant) < kSmallestDeterminant) return std::nullopt;

  // Cramer's rule on the two sides leaving corner 0. If sides (10, 0) and (0, 10) become (20, 0)
  // and (0, 20), the determinant is 100 and m0 is 20 * 10 / 100 = 2.
  const AffineAxes axes = {(to_first.x * from_second.y - to_second.x * from_first.y) / determinant,
                           (to_first.y * from_second.y - to_second.y * from_first.y) / determinant,
                           (to_second.x * from_first.x - to_first.x * from_second.x) / determinant,
                           (to_second.y * from_first.x - to_first.y * from_second.x) / determinant};
  return AffineTransform{axes,
                         {target[0].x - (axes.m0 * source[0].x + axes.m2 * source[0].y),
                          target[0].y - (axes.m1 * source[0].x + axes.m3 * source[0].y)}};
}

void TransformPoints2D(const AffineTransform& transform, std::span<PointF> out,
                       std::span<const PointF> in) {
  const auto [axes, offset] = transform;
  // The shorter span sets the count. Each result needs only the point at its own index, which is
  // why working in place is possible; spans shifted against each other would read changed points.
  for (size_t i = 0; i < std::min(in.size(), out.size()); ++i) {
    const PointF point = in[i];
    out[i] = {axes.m0 * point.x + axes.m2 * point.y + offset.x,
              axes.m1 * point.x + axes.m3 * point.y + offset.y};
  }
}

CosSin PolySinCos(float radians) {
  // Brings the angle to about -pi ... pi, where the short series holds: 4 becomes about -2.28.
  if (std::fabs(radians) > kPi) radians -= std::nearbyint(radians / kFullTurn) * kFullTurn;

  // Both Taylor series at once, through the 15th power.
  CosSin sum = {0, 0};
  float power = 1;
  double factorial = 1;
  for (int exponent = 0; exponent <= 15; ++exponent) {
    // Even exponents belong to the cosine and odd ones to the sine, with signs running +, +, -, -
    // over exponents 0 to 3.
    const float term = power * static_cast<float>(1 / factorial);
    (exponent % 2 == 0 ? sum.cos : sum.sin) += exponent % 4 < 2 ? term : -term;
    power *= radians;
    factorial *= exponent + 1;
  }
  return sum;
}

}  // namespace pimora
