/*
 * Turns planes of decoded samples into pixels, by plain copying for lossless frames and by colour
 * conversion for lossy ones. The public routines fix the pixel size, the channel count and the
 * choice between storing and adding as template arguments, so the inner loops carry no such tests
 * at run time. Lossless sums wrap around, whereas lossy ones are clamped to 0..255. The decoder
 * chooses a routine per frame and calls it through a function pointer.
 */
#include "image/codec/decoder_output.h"

#include <cstring>

namespace pimora {
namespace {

enum class Write { kStore, kAdd };

// kPixelBytes is the distance between pixels and kChannels the number of bytes written in each, so
// <4, 3> steps over the fourth byte.
template <int kPixelBytes, int kChannels, Write kWrite>
void WriteLossless(const FrameView& target, const PlanarSamples& block) {
  const int width = target.width;
  const size_t plane_size = block.plane_size;
  for (int y = 0; y < target.height; ++y) {
    // The __restrict pointers promise that the planes do not overlap the target; a caller that
    // breaks this gets undefined results.
    uint8_t* __restrict out = target.Row(y);
    const uint8_t* __restrict in = block.Row(0, y);
    for (int x = 0; x < width; ++x, out += kPixelBytes) {
      for (int channel = 0; channel < kChannels; ++channel) {
        const int base = kWrite == Write::kAdd ? out[channel] : 0;
        // The cast keeps the sum modulo 256, which is how a byte can carry a negative difference:
        // 100 with a stored 253 gives 353, which becomes 97, a change of -3.
        out[channel] = static_cast<uint8_t>(base + in[channel * plane_size + x]);
      }
    }
  }
}

// Everything fits 16 bits, and saying so lets the compiler convert eight pixels at a time.
template <Write kWrite>
uint8_t ToChannel(uint8_t predicted, int value) {
  // A residual is stored at half scale, hence the doubling: a prediction of 100 with a value of
  // -60 gives -20, which is clamped to 0. When storing, the predicted value is ignored.
  const auto sum = static_cast<int16_t>(kWrite == Write::kAdd ? predicted + 2 * value : value);
  return static_cast<uint8_t>(std::min<int16_t>(std::max<int16_t>(sum, 0), 255));
}

template <Write kWrite>
int16_t Level(uint8_t sample) {
  // Luma and alpha bytes are signed only in difference frames: 246 means -10 there and 246 in a
  // frame stored whole.
  return kWrite == Write::kAdd ? int16_t{static_cast<int8_t>(sample)} : int16_t{sample};
}

template <int kPixelBytes, int kChannels, Write kWrite>
void ConvertYCbCrRows(const FrameView& target, const PlanarSamples& rows) {
  const int width = target.width;
  for (int y = 0; y < target.height; ++y) {
    uint8_t* __restrict out = target.Row(y);
    const uint8_t* __restrict lumas = rows.Row(0, y);
    const uint8_t* __restrict blues = rows.Row(1, y);
    const uint8_t* __restrict reds = rows.Row(2, y);
    const uint8_t* __restrict alphas = rows.Row(3, y);
    for (int x = 0; x < width; ++x, out += kPixelBytes) {
      const int16_t luma = Level<kWrite>(lumas[x]);
      const auto cb = static_cast<int8_t>(blues[x]);
      const auto cr = static_cast<int8_t>(reds[x]);
      // In fractions, blue is Y + 7/4 Cb, green is Y - 3/8 Cb - 3/4 Cr and red is Y + 3/2 Cr. Y =
      // 100, Cb = 20 and Cr = 10 give 100 + 35 = 135, 100 - 15 = 85 and 100 + 15 = 115. The right
      // shifts round negative products down.
      const uint8_t blue = ToChannel<kWrite>(out[0], luma + (static_cast<int16_t>(7 * cb) >> 2));
      const uint8_t green =
          ToChannel<kWrite>(out[1], luma - (static_cast<int16_t>(3 * cb + 6 * cr) >> 3));
      const uint8_t red = ToChannel<kWrite>(out[2], luma + (static_cast<int16_t>(3 * cr) >> 1));
      if constexpr (kPixelBytes == 3) {
        out[0] = blue;
        out[1] = green;
        out[2] = red;
      } else {
        const uint8_t alpha =
            kChannels == 4 ? ToChannel<kWrite>(out[3], Level<kWrite>(alphas[x])) : 0;
        // One word, so that the compiler can store several pixels at once.
        const uint32_t pixel = blue | green << 8 | red << 16 | uint32_t{alpha} << 24;
        // Blue has the lowest bits, so on a little-endian machine the bytes land in the order
        // blue, green, red, alpha. memcpy avoids any demand on the alignment of the row.
        std::memcpy(out, &pixel, sizeof pixel);
      }
    }
  }
}

}  // namespace

void OutputLossless8(const FrameView& target, const PlanarSamples& block) {
  WriteLossless<1, 1, Write::kStore>(target, block);
}

void OutputLossless16(const FrameView& target, const PlanarSamples& block) {
  for (int y = 0; y < target.height; ++y) {
    for (int x = 0; x < target.width; ++x) {
      const auto five_bits = [&](int plane) { return block.Row(plane, y)[x] & 31; };
      // Plane 0 takes the low five bits and plane 2 the high ones, matching SplitPixels16: samples
      // 1, 2 and 3 make 3 << 10 | 2 << 5 | 1 = 3137. The top bit stays clear.
      const auto word =
          static_cast<uint16_t>(five_bits(2) << 10 | five_bits(1) << 5 | five_bits(0));
      std::memcpy(target.Pixel(x, y), &word, sizeof word);
    }
  }
}

void OutputLosslessBGR(const FrameView& target, const PlanarSamples& block) {
  // Any depth other than 24 is treated as four bytes per pixel, so the caller must pass 24 or 32
  // only.
  if (target.bits_per_pixel == 24) return WriteLossless<3, 3, Write::kStore>(target, block);
  WriteLossless<4, 3, Write::kStore>(target, block);
}

void OutputLosslessBGRA(const FrameView& target, const PlanarSamples& block) {
  WriteLossless<4, 4, Write::kStore>(target, block);
}

void AddLosslessBGR(const FrameView& target, const PlanarSamples& block) {
  if (target.bits_per_pixel == 24) return WriteLossless<3, 3, Write::kAdd>(target, block);
  WriteLossless<4, 3, Write::kAdd>(target, block);
}

void AddLosslessBGRA(const FrameView& target, const PlanarSamples& block) {
  WriteLossless<4, 4, Write::kAdd>(target, block);
}

void OutputLossyGrey(const FrameView& target, const PlanarSamples& rows) {
  // Grey is the luma plane as it stands; the other planes are not read.
  for (int y = 0; y < target.height; ++y) std::memcpy(target.Row(y), rows.Row(0, y), target.width);
}

void OutputLossyBGR(const FrameView& target, const PlanarSamples& rows) {
  if (target.bits_per_pixel == 24) return ConvertYCbCrRows<3, 3, Write::kStore>(target, rows);
  ConvertYCbCrRows<4, 3, Write::kStore>(target, rows);
}

void OutputLossyBGRA(const FrameView& target, const PlanarSamples& rows) {
  ConvertYCbCrRows<4, 4, Write::kStore>(target, rows);
}

void AddLossyGrey(const FrameView& target, const PlanarSamples& rows) {
  for (int y = 0; y < target.height; ++y) {
    uint8_t* out = target.Row(y);
    const uint8_t* residuals = rows.Row(0, y);
    for (int x = 0; x < target.width; ++x) {
      out[x] = ToChannel<Write::kAdd>(out[x], Level<Write::kAdd>(residuals[x]));
    }
  }
}

void AddLossyBGR(const FrameView& target, const PlanarSamples& rows) {
  if (target.bits_per_pixel == 24) return ConvertYCbCrRows<3, 3, Write::kAdd>(target, rows);
  ConvertYCbCrRows<4, 3, Write::kAdd>(target, rows);
}

void AddLossyBGRA(const FrameView& target, const PlanarSamples& rows) {
  ConvertYCbCrRows<4, 4, Write::kAdd>(target, rows);
}

}  // namespace pimora
