// Pixels on their way between the engine and a library: a plain value with packed rows, top first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pimora::platform {

struct PackedPicture {
  // Named in memory order.
  enum class Layout {
    kIndexed,  // One byte for each pixel.
    kGrey,
    kRgb555,  // A 16-bit word with blue in the low bits.
    kBgr,
    kBgrx,  // The fourth byte has no meaning.
    kBgra,  // Straight alpha.
    kPremultipliedBgra,
  };

  // Whether a compressed file of this length can honestly describe so many pixels. Ask before
  // allocating. The densest case is a flat one-bit image, deflated.
  static bool IsPlausible(int64_t width, int64_t height, size_t file_size) {
    constexpr int64_t kPixelsPerByte = 8 * 1032;
    constexpr int64_t kAlwaysAllowed = 1 << 20;
    if (width < 1 || height < 1 || width > kMostPixels / height) return false;
    return width * height <= kAlwaysAllowed + static_cast<int64_t>(file_size) * kPixelsPerByte;
  }
  static constexpr int64_t kMostPixels = int64_t{1} << 28;

  PackedPicture() = default;
  // Cleared to zero.
  PackedPicture(Layout pixel_layout, int32_t columns, int32_t rows)
      : layout(pixel_layout), width(columns), height(rows), pixels(RowBytes() * rows) {}

  int BytesPerPixel() const {
    if (layout == Layout::kIndexed || layout == Layout::kGrey) return 1;
    if (layout == Layout::kRgb555) return 2;
    return layout == Layout::kBgr ? 3 : 4;
  }
  size_t RowBytes() const { return static_cast<size_t>(width) * BytesPerPixel(); }
  uint8_t* Row(size_t y) { return pixels.data() + y * RowBytes(); }
  const uint8_t* Row(size_t y) const { return pixels.data() + y * RowBytes(); }

  Layout layout = Layout::kBgrx;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;  // kIndexed: up to 256 of 0x00RRGGBB.
  int transparent_index = -1;
};

}  // namespace pimora::platform
