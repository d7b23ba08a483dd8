// Affine maps of the plane, as sprites use them to place an image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/geometry.h"

namespace pimora {

// The x axis goes to (m0, m1) and the y axis to (m2, m3).
struct AffineAxes {
  float m0 = 1;
  float m1 = 0;
  float m2 = 0;
  float m3 = 1;

  friend constexpr bool operator==(const AffineAxes&, const AffineAxes&) = default;
};

struct AffineTransform {
  AffineAxes axes;
  PointF offset;
};

struct CosSin {
  float cos = 1;
  float sin = 0;
};

enum class AngleUnit { kDegrees, kRadians };

// The x axis is turned by `angle` and the y axis by `angle + skew`, so a skew of 90 degrees is
// upright. With a pivot, `origin` comes in as the place where that point of the image is to land
// and goes out as the place of the image's corner.
AffineAxes ComputeAffineAxes(Point& origin, const Point* pivot, float scale_x, float scale_y,
                             float angle, float skew, AngleUnit unit = AngleUnit::kDegrees);

// The map that carries `source` onto `target`; none when the source triangle is degenerate.
std::optional<AffineTransform> SolveAffineFromTriangles(std::span<const PointF, 3> target,
                                                        std::span<const PointF, 3> source);

// `out` may be `in`.
void TransformPoints2D(const AffineTransform& transform, std::span<PointF> out,
                       std::span<const PointF> in);

// A fixed series in single precision, so that a sprite lands on the same pixels on every system.
CosSin PolySinCos(float radians);

inline CosSin ComputeCosSin(float radians) { return PolySinCos(radians); }

}  // namespace pimora
