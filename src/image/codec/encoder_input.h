// The first step of encoding: a run of pixels becomes up to four planes of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/error.h"
#include "image/codec/frame_view.h"

namespace pimora {

// Pixel x goes to planes[x], planes[plane_size + x] and so on.
using InputRoutine = void (*)(uint8_t* planes, size_t plane_size, const uint8_t* pixels, int count);

template <int kPixelBytes, int kPlanes>
void SplitPixels(uint8_t* planes, size_t plane_size, const uint8_t* pixels, int count) {
  for (int x = 0; x < count; ++x, pixels += kPixelBytes) {
    for (int plane = 0; plane < kPlanes; ++plane) planes[plane * plane_size + x] = pixels[plane];
  }
}

inline void SplitPixels16(uint8_t* planes, size_t plane_size, const uint8_t* pixels, int count) {
  for (int x = 0; x < count; ++x, pixels += 2) {
    const int word = pixels[0] | pixels[1] << 8;
    for (int plane = 0; plane < 3; ++plane) planes[plane * plane_size + x] = word >> 5 * plane & 31;
  }
}

struct EncoderInput {
  FrameView image;  // In coded row order.
  InputRoutine read;
};

using EncoderProgress = std::function<ZAMError(int line, int column)>;

}  // namespace pimora
