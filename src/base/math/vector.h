// Vectors in the engine's two precisions. Joint transforms are composed in doubles; vertices and
// everything a renderer sees are floats. Changing precision is always written out.
#pragma once

#include <cmath>
#include <limits>
#include <span>

namespace pimora {

template <class T>
struct BasicVector {
  T x = 0;
  T y = 0;
  T z = 0;

  constexpr BasicVector() = default;
  constexpr BasicVector(T x, T y, T z) : x(x), y(y), z(z) {}
  template <class Other>
  explicit constexpr BasicVector(const BasicVector<Other>& other)
      : x(static_cast<T>(other.x)), y(static_cast<T>(other.y)), z(static_cast<T>(other.z)) {}

  constexpr BasicVector operator-() const { return {-x, -y, -z}; }
  constexpr BasicVector operator+(const BasicVector& other) const {
    return {x + other.x, y + other.y, z + other.z};
  }
  constexpr BasicVector operator-(const BasicVector& other) const {
    return {x - other.x, y - other.y, z - other.z};
  }
  constexpr BasicVector operator*(T factor) const { return {x * factor, y * factor, z * factor}; }
  constexpr BasicVector operator/(T divisor) const {
    return {x / divisor, y / divisor, z / divisor};
  }
  constexpr BasicVector& operator+=(const BasicVector& other) { return *this = *this + other; }
  constexpr BasicVector& operator-=(const BasicVector& other) { return *this = *this - other; }
  constexpr BasicVector& operator*=(T factor) { return *this = *this * factor; }
  constexpr BasicVector& operator/=(T divisor) { return *this = *this / divisor; }
  constexpr bool operator==(const BasicVector&) const = default;
};

using E3DVector = BasicVector<float>;
using E3DRealVector = BasicVector<double>;

// An element of a vertex or normal array, padded so that one load fetches it.
struct alignas(16) E3DVertex : E3DVector {
  float w = 0;

  using E3DVector::E3DVector;
  constexpr E3DVertex() = default;
  constexpr E3DVertex(const E3DVector& vector) : E3DVector(vector) {}
};

template <class T>
constexpr T DotVector(const BasicVector<T>& left, const BasicVector<T>& right) {
  return left.x * right.x + left.y * right.y + left.z * right.z;
}

template <class T>
constexpr BasicVector<T> CrossVector(const BasicVector<T>& left, const BasicVector<T>& right) {
  return {left.y * right.z - left.z * right.y, left.z * right.x - left.x * right.z,
          left.x * right.y - left.y * right.x};
}

template <class T>
T GetVectorLength(const BasicVector<T>& vector) {
  return std::sqrt(DotVector(vector, vector));
}

// A vector too short to have a direction comes back unchanged.
template <class T>
[[nodiscard]] BasicVector<T> NormalizeVector(const BasicVector<T>& vector) {
  const T square = DotVector(vector, vector);
  return square > std::numeric_limits<T>::min() ? vector / std::sqrt(square) : vector;
}

// The corners of the bounding box. With no vertices the corner is left as it was.
void GetMinimumVector(E3DVector& corner, std::span<const E3DVertex> vertices);
void GetMaximumVector(E3DVector& corner, std::span<const E3DVertex> vertices);

// Four floats that are interpolated together: a rotation (w, x, y, z), or any other key.
struct EVector4 {
  float w = 0;
  float x = 0;
  float y = 0;
  float z = 0;

  constexpr EVector4 operator+(const EVector4& other) const {
    return {w + other.w, x + other.x, y + other.y, z + other.z};
  }
  constexpr EVector4 operator-(const EVector4& other) const {
    return {w - other.w, x - other.x, y - other.y, z - other.z};
  }
  constexpr EVector4 operator*(float factor) const {
    return {w * factor, x * factor, y * factor, z * factor};
  }
  constexpr EVector4& operator+=(const EVector4& other) { return *this = *this + other; }
  constexpr EVector4& operator-=(const EVector4& other) { return *this = *this - other; }
  constexpr EVector4& operator*=(float factor) { return *this = *this * factor; }
  constexpr bool operator==(const EVector4&) const = default;
};

}  // namespace pimora
