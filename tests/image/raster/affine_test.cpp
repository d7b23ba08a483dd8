/*
 * Checks the arithmetic behind scaled and rotated drawing: the sine and cosine series, the axes
 * built from scales and angles, and the transform solved from two triangles. ComputeAffineAxes
 * both returns the axes and moves the caller's origin, so `origin` is set again before each call.
 */
#include "image/raster/affine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pimora {
namespace {

TEST(Affine, SeriesFollowsSineAndCosineOverManyTurns) {
  for (float angle = -20; angle < 20; angle += 0.01F) {
    ASSERT_NEAR(PolySinCos(angle).cos, std::cos(angle), 1e-5) << angle;
    ASSERT_NEAR(PolySinCos(angle).sin, std::sin(angle), 1e-5) << angle;
  }
}

TEST(Affine, PivotLandsOnTheOrigin) {
  const Point pivot = {10, 20};
  Point origin = {100, 100};
  // The origin is moved back by the transformed pivot: (100 - 10, 100 - 20).
  const AffineAxes upright = ComputeAffineAxes(origin, &pivot, 1, 1, 0, 90);
  EXPECT_EQ(origin, (Point{90, 80}));
  EXPECT_NEAR(upright.m2, 0, 1e-6);  // Close enough for the untransformed path.
  EXPECT_NEAR(upright.m3, 1, 1e-6);

  origin = {100, 100};
  // The second angle is counted from the first axis, so the axes are (0, 2) and (-3, 0). The pivot
  // maps to (-60, 20), and taking that from (100, 100) leaves (160, 80).
  ComputeAffineAxes(origin, &pivot, 2, 3, 1.5707964F, 1.5707964F, AngleUnit::kRadians);
  EXPECT_EQ(origin, (Point{160, 80}));
}

TEST(Affine, SolvedTransformCarriesOneTriangleOntoTheOther) {
  PointF points[] = {{1, 2}, {7, 3}, {-2, 9}};
  const PointF target[] = {{5, 5}, {-7, 15}, {25, 8}};
  // The target triangle comes first, and the points are transformed in place, so input and output
  // may be the same array.
  TransformPoints2D(SolveAffineFromTriangles(target, points).value(), points, points);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(points[i].x, target[i].x, 1e-4);
    EXPECT_NEAR(points[i].y, target[i].y, 1e-4);
  }
  // Points on one line span no area, so no single transform can be solved from them.
  const PointF collinear[] = {{0, 0}, {1, 1}, {3, 3}};
  EXPECT_FALSE(SolveAffineFromTriangles(target, collinear));
}

}  // namespace
}  // namespace pimora
