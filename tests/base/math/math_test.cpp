/*
 * Checks the vector, matrix, quaternion, curve and rounding code against results worked out by
 * hand. Results that may carry rounding errors go through ExpectNear, which accepts a difference
 * vector shorter than 1e-3 and compares matrices row by row through the vector form.
 */
#include <gtest/gtest.h>

#include "base/math/bezier_curve.h"
#include "base/math/quaternion.h"
#include "base/math/rounding.h"

namespace pimora {
namespace {

template <class T>
void ExpectNear(const BasicVector<T>& actual, const BasicVector<T>& expected) {
  EXPECT_LT(GetVectorLength(actual - expected), 1e-3)
      << actual.x << ' ' << actual.y << ' ' << actual.z;
}

void ExpectNear(const E3DMatrix& actual, const E3DMatrix& expected) {
  for (int row = 0; row < 3; ++row) ExpectNear(actual.Row(row), expected.Row(row));
}

TEST(Matrix, QuarterTurnsKeepTheirSenses) {
  E3DRealMatrix about_x, about_y, about_z;
  about_x.RotateX(1, 0);
  about_y.RotateY(1, 0);
  about_z.RotateZ(1, 0);
  ExpectNear(about_x * E3DRealVector(0, 1, 0), {0, 0, -1});
  ExpectNear(about_y * E3DRealVector(0, 0, 1), {1, 0, 0});
  ExpectNear(about_z * E3DRealVector(1, 0, 0), {0, 1, 0});
  // The right factor acts first: about_z takes x to (0, 1, 0), which about_x takes to (0, 0, -1).
  // In the other order the result would be (0, 1, 0).
  ExpectNear(about_x * about_z * E3DRealVector(1, 0, 0), {0, 0, -1});
}

TEST(Matrix, DirectionTurnsAreInverses) {
  for (const E3DVector direction : {E3DVector(1, 2, -3), E3DVector(0, 5, 0), E3DVector()}) {
    E3DMatrix to, from, inverse;
    to.TurnToDirection(direction);
    from.TurnFromDirection(direction);
    // The factor 2 tells a true inverse from a mere transpose: the inverse comes out halved, so
    // doubling it must give from.
    inverse.SetInverse(to * 2);
    ExpectNear(to * direction, {0, 0, GetVectorLength(direction)});
    ExpectNear(inverse * 2, from);
  }
}

TEST(Matrix, TransformsAndBoundsArrays) {
  E3DVertex vertices[] = {{-1, 2, 0}, {1, -2, 3}};
  // Source and destination are the same array. Scaling by (2, 1, 1) and adding (0, 0, 1) gives
  // (-2, 2, 1) and (2, -2, 4).
  TransformVectorArray(E3DMatrix(E3DVector(2, 1, 1)), vertices, vertices, {0, 0, 1});
  E3DVector low, high;
  GetMinimumVector(low, vertices);
  GetMaximumVector(high, vertices);
  EXPECT_EQ(low, E3DVector(-2, -2, 1));
  EXPECT_EQ(high, E3DVector(2, 2, 4));
}

TEST(Quaternion, SurvivesItsMatrixEvenForHalfTurns) {
  const EVector4 kRotations[] = {{1, 0, 0, 0},
                                 {0.5f, -0.5f, 0.5f, -0.5f},
                                 {0, 0.6f, -0.8f, 0},
                                 {0, 0, 0.6f, -0.8f},
                                 {0, 2 / 3.f, -1 / 3.f, 2 / 3.f}};
  for (const E3DQuaternion rotation : kRotations) {
    E3DQuaternion recovered;
    recovered.SetFromMatrix(rotation.GetMatrix());
    // A quaternion and its negative stand for the same rotation, so the matrices are compared
    // instead.
    ExpectNear(recovered.GetMatrix(), rotation.GetMatrix());
  }
}

TEST(BezierCurve, PassesThroughItsKeys) {
  const E3DVector kKeys[] = {{0, 0, 0}, {3, 1, 0}, {6, 0, 0}, {9, 4, 2}};
  E3DVectorArray curve;
  E3DVector point(7, 7, 7);
  curve.Evaluate(point, 0.5);
  EXPECT_EQ(point, E3DVector(7, 7, 7));

  curve.SetCurveThrough3(kKeys[0], kKeys[1], kKeys[2], 1, 1, 1, 1);
  curve.Evaluate(point, 0.75);
  ExpectNear(point, {4.5, 0.75, 0});

  curve.AppendCurveKey(kKeys[3], 1, 1, 6);
  for (int key = 0; key < 4; ++key) {
    curve.Evaluate(point, key / 3.0);
    ExpectNear(point, kKeys[key]);
  }
}

TEST(Rounding, TiesGoToEvenAndMisfitsToTheMinimum) {
  EXPECT_EQ(RoundFloatToInt(2.5f), 2);
  EXPECT_EQ(RoundDoubleToInt(-3.5), -4);
  // The tie goes to the even 2147483648, which no longer fits an int.
  EXPECT_EQ(RoundDoubleToInt(2147483647.5), INT32_MIN);
  EXPECT_EQ(RoundDoubleToInt64(std::nan("")), INT64_MIN);
  EXPECT_EQ(RoundDoubleToInt64(1e19), INT64_MIN);
}

}  // namespace
}  // namespace pimora
