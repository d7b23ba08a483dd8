/*
 * Converts between quaternions and rotation matrices. The way back works in doubles: it takes the
 * size of each component from the diagonal, the signs from the other elements, then normalizes and
 * rounds to float.
 */
#include "base/math/quaternion.h"

#include <algorithm>

namespace pimora {
namespace {

constexpr double kNegligibleComponent = 1e-10;
constexpr double kNegligibleLength = 1e-32;

// For a rotation, 1 plus the right signed sum of the diagonal is four times a component's square.
// A half turn about X has diagonal (1, -1, -1), giving x = 1 and the rest 0. The clamp keeps
// rounding from producing the root of a negative number.
double ComponentSize(double diagonal_sum) {
  return std::sqrt(std::max(0.0, (1 + diagonal_sum) / 4));
}

double WithSignOf(double size, double source) { return source < 0 ? -size : size; }

}  // namespace

E3DMatrix E3DQuaternion::GetMatrix() const {
  return {{w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (w * y + x * z)},
          {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
          {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z}};
}

void E3DQuaternion::SetFromMatrix(const E3DMatrix& matrix) {
  const E3DRealMatrix precise(matrix);
  const auto& m = precise.m;
  double real = ComponentSize(m[0][0] + m[1][1] + m[2][2]);
  E3DRealVector axis(ComponentSize(m[0][0] - m[1][1] - m[2][2]),
                     ComponentSize(-m[0][0] + m[1][1] - m[2][2]),
                     ComponentSize(-m[0][0] - m[1][1] + m[2][2]));

  // The diagonal gives only sizes. Signs come from the antisymmetric part, or for a half turn,
  // where that part vanishes, from the symmetric one.
  if (real >= kNegligibleComponent) {
    // This difference is 4wx, so with w taken as positive it has the sign of x.
    axis.x = WithSignOf(axis.x, m[2][1] - m[1][2]);
    axis.y = WithSignOf(axis.y, m[0][2] - m[2][0]);
    axis.z = WithSignOf(axis.z, m[1][0] - m[0][1]);
  } else if (axis.x < kNegligibleComponent) {
    real = 0;
    axis.x = 0;
    // With w and x gone, y stays positive and the sum 4yz gives the sign of z.
    axis.z = WithSignOf(axis.z, m[2][1] + m[1][2]);
  } else {
    real = 0;
    axis.y = WithSignOf(axis.y, m[1][0] + m[0][1]);
    axis.z = WithSignOf(axis.z, m[2][0] + m[0][2]);
  }

  const double length = std::sqrt(real * real + DotVector(axis, axis));
  if (length >= kNegligibleLength) {
    real /= length;
    axis /= length;
  }
  const E3DVector rounded(axis);
  *this = EVector4{static_cast<float>(real), rounded.x, rounded.y, rounded.z};
}

}  // namespace pimora
