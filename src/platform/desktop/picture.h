// The pixels that the desktop takes: 32-bit words 0xAARRGGBB, rows from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/desktop/geometry.h"

namespace pimora::platform {

// Borrowed pixels.
struct PixelView {
  uint32_t* pixels = nullptr;
  Size size;
  ptrdiff_t pitch = 0;  // Bytes from one row to the next; may be negative.

  uint32_t* Row(int32_t y) const { return pixels + y * (pitch / 4); }
};

// Owned pixels. Icons and cursors use the alpha byte, not premultiplied; overlays ignore it.
struct Picture {
  Picture() = default;
  explicit Picture(Size extent, uint32_t fill = 0)
      : size(extent.IsEmpty() ? Size{} : extent),
        pixels(static_cast<size_t>(size.width) * static_cast<size_t>(size.height), fill) {}

  PixelView View() { return {pixels.data(), size, ptrdiff_t{size.width} * 4}; }

  Size size;
  std::vector<uint32_t> pixels;
};

}  // namespace pimora::platform
