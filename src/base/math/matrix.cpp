/*
 * Computes sums, products, inverses and in-place turns of 3 x 3 matrices, and transforms whole
 * vertex arrays. The operators build a complete result from rows before anything is assigned, so
 * one matrix may stand on both sides of a compound form. The turns change columns in place, which
 * multiplies from the right.
 */
#include "base/math/matrix.h"

#include <algorithm>
#include <type_traits>

namespace pimora {
namespace {

// Below this length a vector has no direction to turn to.
template <class T>
constexpr T kShortestDirection = std::is_same_v<T, float> ? std::numeric_limits<float>::min()
                                                          : static_cast<T>(1e-32);

// Each row's pair (a, b) becomes (a cos - b sin, a sin + b cos). Swapping `first` and `second` has
// the same effect as negating the sine, so the order of the two indices sets the sense of the
// turn.
template <class T>
void RotateColumns(T (&rows)[3][3], int first, int second, T sine, T cosine) {
  for (auto& row : rows) {
    // Held back because the next line still needs the old row[first].
    const T turned = row[first] * cosine - row[second] * sine;
    row[second] = row[first] * sine + row[second] * cosine;
    row[first] = turned;
  }
}

template <class T>
T HorizontalLength(const BasicVector<T>& vector) {
  return std::sqrt(vector.x * vector.x + vector.z * vector.z);
}

}  // namespace

template <class T>
BasicMatrix<T> BasicMatrix<T>::operator*(const BasicMatrix& other) const {
  // Row i of the product is the sum of the other matrix's rows, weighted by the elements of row i
  // here.
  const auto product_row = [&](int row) {
    return other.Row(0) * m[row][0] + other.Row(1) * m[row][1] + other.Row(2) * m[row][2];
  };
  return {product_row(0), product_row(1), product_row(2)};
}

template <class T>
BasicMatrix<T> BasicMatrix<T>::operator+(const BasicMatrix& other) const {
  return {Row(0) + other.Row(0), Row(1) + other.Row(1), Row(2) + other.Row(2)};
}

template <class T>
BasicMatrix<T> BasicMatrix<T>::operator-(const BasicMatrix& other) const {
  return *this + -other;
}

template <class T>
BasicMatrix<T> BasicMatrix<T>::operator*(T factor) const {
  return {Row(0) * factor, Row(1) * factor, Row(2) * factor};
}

template <class T>
BasicMatrix<T> BasicMatrix<T>::operator/(T divisor) const {
  return {Row(0) / divisor, Row(1) / divisor, Row(2) / divisor};
}

template <class T>
BasicMatrix<T> BasicMatrix<T>::operator-() const {
  return {-Row(0), -Row(1), -Row(2)};
}

template <class T>
T BasicMatrix<T>::Determinant() const {
  return DotVector(Row(0), CrossVector(Row(1), Row(2)));
}

template <class T>
void BasicMatrix<T>::SetInverse(const BasicMatrix& source) {
  // Each row of cofactors is the cross product of the other two source rows, in cyclic order to
  // get the signs right. For diagonal (2, 4, 5) they are 20, 10 and 8, the determinant is 40, and
  // the inverse has 0.5, 0.25 and 0.2.
  const BasicMatrix cofactors(CrossVector(source.Row(1), source.Row(2)),
                              CrossVector(source.Row(2), source.Row(0)),
                              CrossVector(source.Row(0), source.Row(1)));
  // Passing columns as rows transposes. The source is read for the last time before the
  // assignment, so it may be this very matrix.
  const BasicMatrix adjugate(cofactors.Column(0), cofactors.Column(1), cofactors.Column(2));
  *this = adjugate / source.Determinant();
}

template <class T>
void BasicMatrix<T>::RotateX(T sine, T cosine) {
  RotateColumns(m, 1, 2, sine, cosine);
}

template <class T>
void BasicMatrix<T>::RotateY(T sine, T cosine) {
  RotateColumns(m, 0, 2, sine, cosine);
}

template <class T>
void BasicMatrix<T>::RotateZ(T sine, T cosine) {
  RotateColumns(m, 1, 0, sine, cosine);
}

template <class T>
void BasicMatrix<T>::ScaleColumns(const Vector& factors) {
  // Equals multiplying from the right by a diagonal matrix, so a vector is scaled before the old
  // matrix acts on it.
  for (auto& row : m) {
    row[0] *= factors.x;
    row[1] *= factors.y;
    row[2] *= factors.z;
  }
}

template <class T>
void BasicMatrix<T>::TurnToDirection(const Vector& direction) {
  const T horizontal = HorizontalLength(direction);
  const T length = GetVectorLength(direction);
  // The two lengths are tested apart: a vertical direction still tilts about X but has no heading
  // for Y, and a zero vector leaves the matrix unchanged.
  if (length > kShortestDirection<T>) RotateX(-direction.y / length, horizontal / length);
  if (horizontal > kShortestDirection<T>) {
    RotateY(-direction.x / horizontal, direction.z / horizontal);
  }
}

template <class T>
void BasicMatrix<T>::TurnFromDirection(const Vector& direction) {
  const T horizontal = HorizontalLength(direction);
  const T length = GetVectorLength(direction);
  // The reverse order and opposite sines undo TurnToDirection. For (3, 12, 4) the horizontal
  // length is 5 and the length 13: X takes +Z to (0, 12/13, 5/13), then Y takes that to (3/13,
  // 12/13, 4/13).
  if (horizontal > kShortestDirection<T>) {
    RotateY(direction.x / horizontal, direction.z / horizontal);
  }
  if (length > kShortestDirection<T>) RotateX(direction.y / length, horizontal / length);
}

template struct BasicMatrix<float>;
template struct BasicMatrix<double>;

void TransformVectorArray(const E3DMatrix& matrix, std::span<E3DVertex> output,
                          std::span<const E3DVertex> input, const E3DVector& translation) {
  // Copies, so that the compiler need not fear that a store to the output changes them.
  const E3DMatrix rotation = matrix;
  const E3DVector offset = translation;
  // The shorter span decides; output elements beyond it keep their values.
  const size_t count = std::min(output.size(), input.size());
  for (size_t index = 0; index < count; ++index) output[index] = rotation * input[index] + offset;
}

}  // namespace pimora
