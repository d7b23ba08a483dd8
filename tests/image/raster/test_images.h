// Small images for the rasteriser's tests, and ways to look at them.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "image/image_buffer.h"
#include "support/printers.h"

namespace pimora::test {

using Values = std::vector<uint32_t>;

// One line with the given raw values.
inline ImageRef Row(uint32_t format, int32_t bits, const Values& values) {
  ImageRef image = CreateImageBuffer(format, static_cast<int32_t>(values.size()), 1, bits);
  for (int32_t x = 0; x < image->width; ++x) SetImagePixel(*image, x, 0, values[x]);
  return image;
}

inline Values ValuesOf(const PIXImageBuffer& image) {
  Values values;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) values.push_back(GetImagePixel(image, x, y));
  }
  return values;
}

// With alpha the pixels are premultiplied, and there are stretches of empty and of solid ones.
inline ImageRef Noise(uint32_t format, Size size, int32_t bits, uint32_t seed) {
  std::mt19937 random(seed);
  ImageRef image = CreateImageBuffer(format, size.width, size.height, bits);
  if ((format & kImagePalette) != 0) {
    for (Pixel& entry : image->palette) entry = random() & kColorMask;
  }
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      uint32_t value = random();
      if (image->HasAlpha()) {
        const int alpha = y % 3 == 1 && x < 16 ? (x < 8 ? 0 : 255) : AlphaOf(value);
        value = PackBgra(BlueOf(value) * alpha / 255, GreenOf(value) * alpha / 255,
                         RedOf(value) * alpha / 255, alpha);
      }
      SetImagePixel(*image, x, y, value);
    }
  }
  return image;
}

// '#' for every pixel that is not 0.
inline std::vector<std::string> Picture(const PIXImageBuffer& image) {
  std::vector<std::string> lines(image.height);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) lines[y] += GetImagePixel(image, x, y) ? '#' : '.';
  }
  return lines;
}

inline int ChannelDistance(Pixel a, Pixel b) {
  int distance = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int difference =
        static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (difference > distance) distance = difference;
    if (-difference > distance) distance = -difference;
  }
  return distance;
}

// Runs `body` with the scalar kernels and with each vector set that this processor has.
template <typename Body>
void ForEachInstructionSet(Body body) {
  const int64_t supported = hwy::SupportedTargets();
  for (const int64_t set : std::initializer_list<int64_t>{HWY_STATIC_TARGET, HWY_SSE4, HWY_AVX2}) {
    if ((supported & set) == 0) continue;
    SCOPED_TRACE(hwy::TargetName(set));
    hwy::SetSupportedTargetsForTest(set);
    body();
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace pimora::test
