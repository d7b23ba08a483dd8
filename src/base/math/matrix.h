// 3 x 3 matrices over column vectors, in both precisions. A translation is never part of a matrix:
// a point p maps to M p + t. A * B applies B first.
#pragma once

#include <span>

#include "base/math/vector.h"

namespace pimora {

template <class T>
struct BasicMatrix {
  using Vector = BasicVector<T>;

  T m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // [row][column]

  constexpr BasicMatrix() = default;
  explicit constexpr BasicMatrix(const Vector& diagonal)
      : m{{diagonal.x, 0, 0}, {0, diagonal.y, 0}, {0, 0, diagonal.z}} {}
  constexpr BasicMatrix(const Vector& top, const Vector& middle, const Vector& bottom)
      : m{{top.x, top.y, top.z}, {middle.x, middle.y, middle.z}, {bottom.x, bottom.y, bottom.z}} {}
  template <class Other>
  explicit constexpr BasicMatrix(const BasicMatrix<Other>& other)
      : BasicMatrix(Vector(other.Row(0)), Vector(other.Row(1)), Vector(other.Row(2))) {}

  constexpr Vector Row(int row) const { return {m[row][0], m[row][1], m[row][2]}; }
  constexpr Vector Column(int column) const { return {m[0][column], m[1][column], m[2][column]}; }

  void SetDiagonal(const Vector& diagonal) { *this = BasicMatrix(diagonal); }

  Vector operator*(const Vector& vector) const {
    return {DotVector(Row(0), vector), DotVector(Row(1), vector), DotVector(Row(2), vector)};
  }
  BasicMatrix operator*(const BasicMatrix& other) const;
  BasicMatrix operator+(const BasicMatrix& other) const;
  BasicMatrix operator-(const BasicMatrix& other) const;
  BasicMatrix operator*(T factor) const;
  BasicMatrix operator/(T divisor) const;
  BasicMatrix operator-() const;
  BasicMatrix& operator*=(const BasicMatrix& other) { return *this = *this * other; }
  BasicMatrix& operator+=(const BasicMatrix& other) { return *this = *this + other; }
  BasicMatrix& operator-=(const BasicMatrix& other) { return *this = *this - other; }
  BasicMatrix& operator*=(T factor) { return *this = *this * factor; }
  BasicMatrix& operator/=(T divisor) { return *this = *this / divisor; }
  bool operator==(const BasicMatrix&) const = default;

  // The products that overwrite their argument.
  void Transform(Vector& vector) const { vector = *this * vector; }
  void ApplyTo(BasicMatrix& other) const { other = *this * other; }

  T Determinant() const;

  // A singular source gives infinities and NaN; callers that may meet one ask Determinant() first.
  void SetInverse(const BasicMatrix& source);

  // These multiply from the right. Seen as rotations of column vectors, X turns the opposite way
  // from Y and Z; joints and cameras in stored scenes depend on exactly these senses.
  void RotateX(T sine, T cosine);
  void RotateY(T sine, T cosine);
  void RotateZ(T sine, T cosine);
  void ScaleColumns(const Vector& factors);

  // From the identity, the first turns `direction` onto +Z and the second turns +Z onto it.
  void TurnToDirection(const Vector& direction);
  void TurnFromDirection(const Vector& direction);
};

extern template struct BasicMatrix<float>;
extern template struct BasicMatrix<double>;

using E3DMatrix = BasicMatrix<float>;
using E3DRealMatrix = BasicMatrix<double>;

// output[i] = matrix * input[i] + translation. The two may be the same array.
void TransformVectorArray(const E3DMatrix& matrix, std::span<E3DVertex> output,
                          std::span<const E3DVertex> input, const E3DVector& translation = {});

}  // namespace pimora
