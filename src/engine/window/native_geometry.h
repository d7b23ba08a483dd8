// The platform layer cannot see the engine's geometry types, so values cross over through these.
#pragma once

#include "image/image_buffer.h"
#include "platform/desktop/picture.h"

namespace pimora {

inline platform::Point ToNative(Point point) { return {point.x, point.y}; }
inline platform::Size ToNative(Size size) { return {size.width, size.height}; }
inline platform::Box ToNative(const Rect& rect) {
  return {rect.left, rect.top, rect.Width(), rect.Height()};
}

inline Point FromNative(platform::Point point) { return {point.x, point.y}; }
inline Size FromNative(platform::Size size) { return {size.width, size.height}; }
inline Rect FromNative(const platform::Box& box) {
  return Rect::At({box.x, box.y}, {box.width, box.height});
}

// The image must have 32 bits and aligned lines, as every full buffer of that depth has.
inline platform::PixelView ToNative(const PIXImageBuffer& image) {
  return {reinterpret_cast<uint32_t*>(image.first_line), ToNative(image.Dimensions()), image.pitch};
}

inline PIXImageBuffer FromNative(const platform::PixelView& view) {
  return {.format = kImageRgb,
          .first_line = reinterpret_cast<uint8_t*>(view.pixels),
          .width = view.size.width,
          .height = view.size.height,
          .bits_per_pixel = 32,
          .pitch = view.pitch};
}

}  // namespace pimora
