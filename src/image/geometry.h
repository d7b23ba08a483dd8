// Points, sizes and rectangles on the pixel grid. x grows to the right and y downwards.
//
// There are two ways to name a block of pixels, and each has its own type so that they cannot be
// mixed up: a Rect lists its first and last column and line, a Box its corner and size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pimora {

// Coordinates come from scripts, so sums are formed in 64 bits and brought back with this.
constexpr int32_t SaturateCoordinate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

struct Point {
  int32_t x = 0;
  int32_t y = 0;

  friend constexpr bool operator==(Point, Point) = default;
  friend constexpr Point operator+(Point a, Point b) {
    return {SaturateCoordinate(int64_t{a.x} + b.x), SaturateCoordinate(int64_t{a.y} + b.y)};
  }
  friend constexpr Point operator-(Point a, Point b) {
    return {SaturateCoordinate(int64_t{a.x} - b.x), SaturateCoordinate(int64_t{a.y} - b.y)};
  }
  constexpr Point operator-() const { return Point{} - *this; }
};

struct PointF {
  float x = 0;
  float y = 0;

  friend constexpr bool operator==(PointF, PointF) = default;
};

struct Size {
  int32_t width = 0;
  int32_t height = 0;

  constexpr bool IsEmpty() const { return width <= 0 || height <= 0; }
  friend constexpr bool operator==(Size, Size) = default;
};

// All four edges are inclusive. The default is empty.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = -1;
  int32_t bottom = -1;

  static constexpr Rect At(Point corner, Size size) {
    return {corner.x, corner.y, SaturateCoordinate(int64_t{corner.x} + size.width - 1),
            SaturateCoordinate(int64_t{corner.y} + size.height - 1)};
  }

  constexpr int32_t Width() const { return SaturateCoordinate(int64_t{right} - left + 1); }
  constexpr int32_t Height() const { return SaturateCoordinate(int64_t{bottom} - top + 1); }
  constexpr Point Corner() const { return {left, top}; }
  constexpr Size Dimensions() const { return {Width(), Height()}; }
  constexpr bool IsEmpty() const { return right < left || bottom < top; }

  constexpr bool Contains(Point point) const {
    return left <= point.x && point.x <= right && top <= point.y && point.y <= bottom;
  }
  constexpr bool Contains(const Rect& other) const {
    return left <= other.left && other.right <= right && top <= other.top && other.bottom <= bottom;
  }

  constexpr Rect Translated(Point offset) const {
    const Point first = Point{left, top} + offset;
    const Point last = Point{right, bottom} + offset;
    return {first.x, first.y, last.x, last.y};
  }

  // Empty when the two do not overlap.
  constexpr Rect Intersection(const Rect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }

  // The smallest rectangle around both. An empty one adds nothing.
  constexpr Rect Union(const Rect& other) const {
    if (IsEmpty()) return other;
    if (other.IsEmpty()) return *this;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Box {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  static constexpr Box From(const Rect& rect) {
    return {rect.left, rect.top, rect.Width(), rect.Height()};
  }
  constexpr Rect ToRect() const { return Rect::At({x, y}, {width, height}); }

  friend constexpr bool operator==(const Box&, const Box&) = default;
};

}  // namespace pimora
