// A rectangle of pixels as the codec sees it: where line 0 is, how to reach the next line, and how
// big it is. It owns nothing and is passed by value or by const reference, like a span: constness
// belongs to the view, not to the pixels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pimora {

struct PIXImageBuffer;

struct FrameView {
  FrameView() = default;

  // The buffer's own width, which is the left half of a double-width image.
  FrameView(const PIXImageBuffer& buffer);

  // Both halves of a double-width image; the same as the constructor for any other.
  static FrameView WholeLines(const PIXImageBuffer& buffer);

  int BytesPerPixel() const { return bits_per_pixel / 8; }
  size_t RowBytes() const { return static_cast<size_t>(width) * BytesPerPixel(); }
  uint8_t* Row(int y) const { return pixels + y * pitch; }
  uint8_t* Pixel(int x, int y) const {
    return Row(y) + static_cast<ptrdiff_t>(x) * BytesPerPixel();
  }

  bool IsTrueColor() const { return bits_per_pixel == 24 || bits_per_pixel == 32; }
  bool HasSameSize(const FrameView& other) const {
    return width == other.width && height == other.height;
  }
  bool HasSameShape(const FrameView& other) const {
    return HasSameSize(other) && bits_per_pixel == other.bits_per_pixel;
  }

  // (x, y) lies inside; the size is cut at the right and bottom edges.
  FrameView Area(int x, int y, int area_width, int area_height) const {
    FrameView area = *this;
    area.pixels = Pixel(x, y);
    area.width = std::min(area_width, width - x);
    area.height = std::min(area_height, height - y);
    return area;
  }

  FrameView FlippedIf(bool flip) const {
    if (!flip || !pixels) return *this;
    FrameView flipped = *this;
    flipped.pixels = Row(height - 1);
    flipped.pitch = -pitch;
    return flipped;
  }

  // A view of the same size and depth over other memory, with rows packed.
  FrameView Over(uint8_t* storage) const {
    FrameView view = *this;
    view.pixels = storage;
    view.pitch = static_cast<ptrdiff_t>(RowBytes());
    return view;
  }

  uint8_t* pixels = nullptr;
  ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  uint32_t format = 0;
};

}  // namespace pimora
