// Small images for the tests of holders and file formats, and a way to compare them by their looks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "base/io/memory_file.h"
#include "image/holder/media_loader.h"
#include "image/raster/image_filters.h"
#include "support/printers.h"

namespace pimora::test {

constexpr uint32_t kIndexed = kImageRgb | kImagePalette;
constexpr uint32_t kKeyed = kIndexed | kImageTransparentIndex;

// Smooth, different along each axis, and laid out as a loaded image is.
inline ImageRef MakeGradient(uint32_t format, int bits, Size size = {21, 13}, int shift = 0) {
  ImageRef image = CreateImageBuffer(format, size.width, size.height, bits);
  FlipImageBuffer(*image);
  if (format & kImagePalette) {
    for (int i = 0; Pixel & color : image->palette) {
      color = PackBgra(i, 255 - i, i * 40 % 256, 0);
      ++i;
    }
    if (format & kImageTransparentIndex) image->transparent_index = 3;
  }
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const int alpha = (format & kImageAlpha) ? 255 - x * 255 / (size.width - 1) : 255;
      const auto shade = [alpha](int level) { return std::min(level, 255) * alpha / 255; };
      const Pixel color = PackBgra(shade(3 * x + shift), shade(4 * y), shade(200), alpha);
      SetImagePixel(*image, x, y, bits > 8 ? color : (x + 2 * y + shift) % (1 << bits));
    }
  }
  return image;
}

// The largest difference in any channel between two images as they would be drawn.
inline int Difference(const PIXImageBuffer* first, const PIXImageBuffer* second) {
  if (!first || !second || first->Dimensions() != second->Dimensions()) return 1000;
  const auto looks = [](const PIXImageBuffer& image) {
    ImageRef colors = CreateImageBuffer(kImageRgba, image.width, image.height, 32);
    EXPECT_OK(ConvertImageFormat(*colors, image));
    return colors;
  };
  const ImageRef a = looks(*first);
  const ImageRef b = looks(*second);
  const int channels = first->bits_per_pixel == 16 || second->bits_per_pixel == 16 ? 3 : 4;
  int largest = 0;
  for (int y = 0; y < a->height; ++y) {
    for (int i = 0; i < 4 * a->width; ++i) {
      if (i % 4 < channels) largest = std::max(largest, std::abs(a->Line(y)[i] - b->Line(y)[i]));
    }
  }
  return largest;
}

inline EMemoryFile& Rewound(EMemoryFile& file) {
  file.Seek(0);
  return file;
}

// Frames that differ from each other, shown once each.
inline void MakeClip(PIXAnimation& clip, uint32_t format, int bits, uint32_t frame_count) {
  clip.CopyImage(*MakeGradient(format, bits));
  std::vector<uint32_t> sequence = {0};
  for (uint32_t i = 1; i < frame_count; ++i) {
    clip.AppendFrame(MakeGradient(format, bits, {21, 13}, static_cast<int>(30 * i)));
    sequence.push_back(i);
  }
  clip.SetSequence(sequence);
}

}  // namespace pimora::test
