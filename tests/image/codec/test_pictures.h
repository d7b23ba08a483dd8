// Pictures to code, and ways to compare what comes back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/codec/frame_view.h"
#include "image/codec/image_info.h"
#include "image/image_buffer.h"

namespace pimora::test {

// Waves that differ in every channel and drift with `time`, by one pixel down and three across.
inline ImageRef WavyPicture(uint32_t format, int width, int height, int bits, int time = 0) {
  ImageRef image = CreateImageBuffer(format, width, height, bits);
  const FrameView view = FrameView::WholeLines(*image);
  // Without alpha, the fourth byte of a 32-bit pixel carries no colour, so the waves skip it and
  // it keeps what CreateImageBuffer left there.
  const bool has_filler = bits == 32 && !image->HasAlpha();
  for (int y = 0; y < view.height; ++y) {
    for (int x = 0; x < view.width; ++x) {
      for (int channel = 0; channel < view.BytesPerPixel() - (has_filler ? 1 : 0); ++channel) {
        const double across = std::sin((x + 3 * time) * 0.21 + channel * 0.6);
        const double down = std::cos((y + time) * 0.13 + channel * 0.4);
        // The waves add at most 70 + 50 = 120 to 128 or take as much away, so values stay within 8
        // to 248 and the cast cannot wrap.
        view.Pixel(x, y)[channel] = static_cast<uint8_t>(128 + 70 * across + 50 * down);
      }
      // Clears the top bit of the second byte, so a 16-bit pixel uses 15 bits: 0xF3 there becomes
      // 0x73.
      if (bits == 16) view.Pixel(x, y)[1] &= 0x7F;
    }
  }
  return image;
}

// The width comes from the same whole-line view that WavyPicture fills and PixelBytes reads, so
// the header and the compared bytes agree on the length of a line.
inline YAVImageInfoHeader LosslessInfo(const PIXImageBuffer& image,
                                       int32_t coder = YAVImageInfoHeader::kHuffmanCoder) {
  return {.version = YAVImageInfoHeader::kVersionAdaptive,
          .transformation = YAVImageInfoHeader::kLossless,
          .architecture = coder,
          .format = image.format,
          .width = FrameView::WholeLines(image).width,
          .height = image.height,
          .bits_per_pixel = static_cast<uint32_t>(image.bits_per_pixel),
          .blocking_degree = 3};
}

// Starts from the lossless header and changes the coder, transformation and sampling; version,
// size and blocking degree stay as LosslessInfo sets them.
inline YAVImageInfoHeader LossyInfo(const PIXImageBuffer& image,
                                    uint32_t transformation = YAVImageInfoHeader::kCosineTransform,
                                    uint32_t sampling = YAVImageInfoHeader::kSampling411) {
  YAVImageInfoHeader info = LosslessInfo(image, YAVImageInfoHeader::kGammaCoder);
  info.transformation = transformation;
  info.sampling = sampling;
  return info;
}

// Row by row without padding. 24-bit pixels get a fourth byte of 0, as they do when loaded.
inline std::vector<uint8_t> PixelBytes(const PIXImageBuffer& image) {
  const FrameView view = FrameView::WholeLines(image);
  std::vector<uint8_t> bytes;
  for (int y = 0; y < view.height; ++y) {
    for (size_t i = 0; i < view.RowBytes(); ++i) {
      bytes.push_back(view.Row(y)[i]);
      if (view.bits_per_pixel == 24 && i % 3 == 2) bytes.push_back(0);
    }
  }
  return bytes;
}

// In decibels, over the channels that `original` has.
inline double PeakSignalToNoise(const PIXImageBuffer& original, const PIXImageBuffer& decoded) {
  const std::vector<uint8_t> expected = PixelBytes(original);
  const std::vector<uint8_t> actual = PixelBytes(decoded);
  double squares = 0;
  // at() throws when `decoded` yields fewer bytes than `original`, so a short picture cannot pass
  // for a good one.
  for (size_t i = 0; i < expected.size(); ++i) squares += std::pow(expected[i] - actual.at(i), 2);
  const bool has_filler = original.bits_per_pixel >= 24 && !original.HasAlpha();
  // One byte in four is then filler and must not count as a sample: 10 x 10 pixels give 400 bytes
  // but 300 samples.
  const double samples = static_cast<double>(expected.size()) * (has_filler ? 0.75 : 1);
  // The floor of 1 avoids a division by zero for identical pictures; with 300 samples they score
  // about 73 dB.
  return 10 * std::log10(255.0 * 255 * samples / std::max(squares, 1.0));
}

}  // namespace pimora::test
