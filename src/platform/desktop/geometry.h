// Pixel geometry of the desktop. A Box is a corner and a size, so nothing here has to say whether
// a right or bottom edge is included.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pimora::platform {

struct Point {
  int32_t x = 0;
  int32_t y = 0;

  friend bool operator==(Point, Point) = default;
  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
};

struct Size {
  int32_t width = 0;
  int32_t height = 0;

  bool IsEmpty() const { return width <= 0 || height <= 0; }
  friend bool operator==(Size, Size) = default;
};

struct Box {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  static Box At(Point origin, Size size) { return {origin.x, origin.y, size.width, size.height}; }

  Point Origin() const { return {x, y}; }
  Size Extent() const { return {width, height}; }
  int64_t EndX() const { return int64_t{x} + width; }
  int64_t EndY() const { return int64_t{y} + height; }
  bool IsEmpty() const { return width <= 0 || height <= 0; }

  bool Contains(Point point) const {
    return point.x >= x && point.x < EndX() && point.y >= y && point.y < EndY();
  }

  // The part both boxes share; the default box when there is none.
  Box Intersect(const Box& other) const {
    const int32_t left = std::max(x, other.x);
    const int32_t top = std::max(y, other.y);
    const int64_t right = std::min(EndX(), other.EndX());
    const int64_t bottom = std::min(EndY(), other.EndY());
    if (right <= left || bottom <= top) return {};
    return {left, top, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
  }

  // The smallest box that holds both. An empty box adds nothing.
  Box Union(const Box& other) const {
    if (IsEmpty()) return other;
    if (other.IsEmpty()) return *this;
    const int32_t left = std::min(x, other.x);
    const int32_t top = std::min(y, other.y);
    return {left, top, static_cast<int32_t>(std::max(EndX(), other.EndX()) - left),
            static_cast<int32_t>(std::max(EndY(), other.EndY()) - top)};
  }

  friend bool operator==(const Box&, const Box&) = default;
};

}  // namespace pimora::platform
