// One line of one polygon on its way through the kernels.
//
// A span is first fetched: a short chain of kernels fills buffers with a multiplier, a colour and a
// depth for each pixel. A write kernel then combines those with the target and the depth buffer.
// The chain is chosen once for each primitive, and its kernels talk only through this record.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "image/image_buffer.h"
#include "image/raster/span_list.h"

namespace pimora {

// Fetch kernels work in whole vectors, so their buffers need this much room beyond the last pixel.
constexpr size_t kSpanPadding = 16;

// Texels are reached by 32-bit offsets.
inline bool IsUsableTexture(const PIXImageBuffer* image) {
  return image != nullptr && image->IsFull() && image->bits_per_pixel == 32 &&
         !image->Dimensions().IsEmpty() &&
         std::abs(image->ByteSize()) <= std::numeric_limits<int32_t>::max();
}

struct TextureView {
  const uint8_t* first_line = nullptr;
  int32_t pitch = 0;
  int32_t last_column = 0;
  int32_t last_line = 0;
  int32_t column_mask = 0;  // Wrapping repeats the largest power of two that fits.
  int32_t line_mask = 0;

  static TextureView Of(const PIXImageBuffer& image) {
    const auto mask = [](int32_t size) {
      return static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(size)) - 1);
    };
    return {image.first_line,  static_cast<int32_t>(image.pitch),
            image.width - 1,   image.height - 1,
            mask(image.width), mask(image.height)};
  }
};

// Both ramps start at the span's first buffered pixel.
struct Ramp {
  double start = 0;
  double step = 0;
};

struct ColorRamp {
  static constexpr int kFractionBits = 7;

  std::array<int32_t, 3> start = {};  // Blue, green, red.
  std::array<int32_t, 3> step = {};

  Pixel At(int32_t index) const {
    const auto channel = [&](size_t i) {
      return SaturateChannel((start[i] + step[i] * index) >> kFractionBits);
    };
    return PackBgra(channel(0), channel(1), channel(2), 0);
  }
};

struct SpanState {
  // For the whole primitive.
  Rect clip;
  TextureView texture;
  TextureView texture2;
  int32_t texture2_weight = 0;
  int32_t transparency = 0;
  float fog_density = 0;  // In 256ths for each unit of depth.
  Pixel fog_color = 0;

  // For this line. The buffers hold whole pairs of pixels, from the even column `origin` on.
  const OXN_SPAN* ends = nullptr;
  int32_t origin = 0;
  int32_t count = 0;
  uint8_t* target_line = nullptr;
  uint8_t* depth_line = nullptr;  // Null without a depth buffer.

  // These are linear on the screen: depth = depth_numerator / q, u = uq / q and v = vq / q.
  double depth_numerator = 0;
  Ramp q;
  Ramp uq;
  Ramp vq;
  ColorRamp multiplier_ramp;
  ColorRamp adder_ramp;

  float* u = nullptr;
  float* v = nullptr;
  float* depths = nullptr;
  Pixel* multipliers = nullptr;  // What is to be left of the target.
  Pixel* colors = nullptr;
};

using SpanKernel = void (*)(const SpanState& span);

}  // namespace pimora
