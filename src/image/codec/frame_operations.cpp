/*
 * Compares and combines two pictures of equal size, byte by byte. The arithmetic operations hand a
 * small function to one shared loop, CombineBytes, which checks the operands before it writes
 * anything. That loop and the row sums take whole rows when the depths match, and three colour
 * bytes per pixel when a 24-bit image meets a 32-bit one. MeasureFrameChange has its own loop
 * because it carries state from pixel to pixel. Nothing is kept between calls.
 */
#include "image/codec/frame_operations.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "image/image_buffer.h"

namespace pimora {
namespace {

constexpr int kColorBytes = 3;

// Ignores the pixel pointers, so a view without pixels passes if its size and depth fit.
// CopyFrameImage needs that to clear a destination.
bool AreComparable(const FrameView& first, const FrameView& second) {
  return first.IsTrueColor() && second.IsTrueColor() && first.HasSameSize(second);
}

bool HasAlpha(const FrameView& image) {
  return image.bits_per_pixel == 32 && (image.format & kImageAlpha);
}

// destination = combine(first, second) for every byte that all three have.
template <class Combine>
ZAMError CombineBytes(const FrameView& destination, const FrameView& first, const FrameView& second,
                      Combine combine) {
  if (!AreComparable(destination, first) || !AreComparable(destination, second)) {
    return zamErrGeneral;
  }
  // With one depth throughout, a row is a single run that includes any fourth byte. Otherwise each
  // pixel is a run of three bytes, and the fourth byte of a 32-bit destination keeps its old
  // value.
  const bool same_depth = destination.HasSameShape(first) && destination.HasSameShape(second);
  const size_t run = same_depth ? destination.RowBytes() : kColorBytes;
  const int runs_per_row = same_depth ? 1 : destination.width;
  for (int y = 0; y < destination.height; ++y) {
    for (int x = 0; x < runs_per_row; ++x) {
      uint8_t* out = destination.Pixel(x, y);
      const uint8_t* left = first.Pixel(x, y);
      const uint8_t* right = second.Pixel(x, y);
      // Each output byte depends only on the input bytes at its own position, which is why the
      // destination may also be an operand.
      for (size_t i = 0; i < run; ++i) out[i] = static_cast<uint8_t>(combine(left[i], right[i]));
    }
  }
  return zamErrSuccess;
}

int SumRunDifferences(const uint8_t* first, const uint8_t* second, size_t count) {
  int sum = 0;
  for (size_t i = 0; i < count; ++i) sum += std::abs(first[i] - second[i]);
  return sum;
}

// Masking instead of skipping keeps the loop in the form that becomes one instruction per vector.
int SumColorDifferences32(const uint8_t* first, const uint8_t* second, int pixel_count) {
  constexpr int kChunkPixels = 16;
  // Zero at bytes 3, 7, 11 and so on, so the fourth byte of each pixel adds nothing to the sum.
  constexpr auto kColorMask = [] {
    std::array<uint8_t, kChunkPixels * 4> mask{};
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = i % 4 == 3 ? 0 : 0xFF;
    return mask;
  }();
  int sum = 0;
  for (int x = 0; x < pixel_count; x += kChunkPixels) {
    // The last chunk may be short: 20 pixels take one pass of 64 bytes and one of 16.
    const int bytes = 4 * std::min(kChunkPixels, pixel_count - x);
    for (int i = 0; i < bytes; ++i) {
      const uint8_t left = first[4 * x + i] & kColorMask[i];
      const uint8_t right = second[4 * x + i] & kColorMask[i];
      sum += std::abs(left - right);
    }
  }
  return sum;
}

int SumRowDifferences(const FrameView& first, const FrameView& second, int y) {
  if (first.bits_per_pixel == second.bits_per_pixel) {
    return first.bits_per_pixel == 24 || HasAlpha(first)
               ? SumRunDifferences(first.Row(y), second.Row(y), first.RowBytes())
               : SumColorDifferences32(first.Row(y), second.Row(y), first.width);
  }
  int sum = 0;
  for (int x = 0; x < first.width; ++x) {
    sum += SumRunDifferences(first.Pixel(x, y), second.Pixel(x, y), kColorBytes);
  }
  return sum;
}

}  // namespace

ZAMError CopyFrameImage(const FrameView& destination, const FrameView& source) {
  if (!AreComparable(destination, source)) return zamErrGeneral;
  if (source.pixels && !destination.HasSameShape(source)) {
    // Copying between depths goes pixel by pixel; the source is passed twice only to fill both
    // operands.
    return CombineBytes(destination, source, source, [](int value, int) { return value; });
  }
  for (int y = 0; y < destination.height; ++y) {
    if (source.pixels) {
      std::memmove(destination.Row(y), source.Row(y), destination.RowBytes());
    } else {
      std::memset(destination.Row(y), 0, destination.RowBytes());
    }
  }
  return zamErrSuccess;
}

ZAMError AverageFrameImages(const FrameView& destination, const FrameView& first,
                            const FrameView& second) {
  return CombineBytes(destination, first, second,
                      [](int left, int right) { return (left + right) / 2; });
}

ZAMError AddFrameImage(const FrameView& image, const FrameView& addend) {
  // CombineBytes alone would accept mixed depths, so the stricter rule has to be enforced here.
  // The sum wraps: 200 + 100 is stored as 44, and subtracting 100 again gives back 200.
  if (!image.HasSameShape(addend)) return zamErrGeneral;
  return CombineBytes(image, image, addend, [](int left, int right) { return left + right; });
}

ZAMError SubtractFrameImage(const FrameView& image, const FrameView& subtrahend) {
  if (!image.HasSameShape(subtrahend)) return zamErrGeneral;
  return CombineBytes(image, image, subtrahend, [](int left, int right) { return left - right; });
}

ZAMError AddDoubledResidual(const FrameView& residual, const FrameView& prediction) {
  // A stored 128 means no change. With a prediction of 100, a residual of 140 gives 100 + 2 * 12 =
  // 124.
  return CombineBytes(residual, residual, prediction, [](int biased, int predicted) {
    return std::clamp(predicted + 2 * (biased - 128), 0, 255);
  });
}

int MeasureFrameChange(const FrameView& image, const FrameView& reference) {
  if (!image.IsTrueColor() || !image.HasSameShape(reference)) return kIncomparableChange;

  const int channels = image.BytesPerPixel();
  // Starts at zero and is not reset between rows, so the first pixel's jump is its own difference,
  // and each later row is compared with the end of the row above.
  std::array<int, 4> previous{};
  std::array<int, 4> largest_jump{};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint8_t* pixel = image.Pixel(x, y);
      const uint8_t* base = reference.Pixel(x, y);
      for (int channel = 0; channel < channels; ++channel) {
        const int difference = pixel[channel] - base[channel];
        const int jump = std::abs(difference - previous[channel]);
        largest_jump[channel] = std::max(largest_jump[channel], jump);
        previous[channel] = difference;
        // Must follow the measurement, as it overwrites the pixel. Division truncates toward zero
        // and negative halves wrap: a difference of -5 becomes -2, stored as 254.
        pixel[channel] = static_cast<uint8_t>(difference / 2);
      }
    }
  }
  // The fourth byte has been halved either way, but counts here only as alpha. Jumps reach at most
  // 510, below kIncomparableChange.
  return *std::max_element(largest_jump.begin(), largest_jump.begin() + (HasAlpha(image) ? 4 : 3));
}

int32_t SumAbsoluteDifferences(const FrameView& first, const FrameView& second) {
  if (!AreComparable(first, second)) return kIncomparableDifference;
  int64_t sum = 0;
  for (int y = 0; y < first.height; ++y) sum += SumRowDifferences(first, second, y);
  return static_cast<int32_t>(std::min<int64_t>(sum, kIncomparableDifference));
}

}  // namespace pimora
