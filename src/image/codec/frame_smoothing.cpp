/*
 * Blurs 32-bit images, either whole or only in runs of macroblocks whose mode byte is zero.
 * SmoothFrameImage settles the input and the special cases, then one SmoothingFilter, with its
 * line buffer, serves every rectangle of the call. Each rectangle is blurred across into buffered
 * lines, and those are then blended downwards into the destination.
 */
#include <cstring>
#include <vector>

#include "image/codec/frame_operations.h"
#include "image/codec/payload.h"

namespace pimora {
namespace {

using payload::kMacroblockSide;

constexpr size_t kPixelBytes = 4;

// Filters rectangles through a sliding window of three horizontally filtered rows, so each source
// row is read before the result overwrites it.
class SmoothingFilter {
 public:
  // Images of even width round their averages up and the others down. The filtered frame is what
  // the next one is predicted from, so stored animations depend on this.
  explicit SmoothingFilter(int image_width)
      : rounding_(image_width % 2 == 0 ? 1 : 0),
        line_size_(image_width * kPixelBytes),
        lines_(3 * line_size_) {}

  void Apply(const FrameView& destination, const FrameView& source) {
    const size_t row_bytes = destination.RowBytes();
    const int last = destination.height - 1;
    FilterRow(Line(0), source.Row(0), row_bytes);
    for (int y = 0; y <= last; ++y) {
      // The row below is buffered before row y is written, which is what makes filtering in place
      // possible.
      if (y < last) FilterRow(Line(y + 1), source.Row(y + 1), row_bytes);
      // The first and last rows lack a neighbour on one side, so they skip the vertical blend.
      if (y == 0 || y == last) {
        std::memcpy(destination.Row(y), Line(y), row_bytes);
      } else {
        Blend(destination.Row(y), Line(y - 1), Line(y), Line(y + 1), row_bytes);
      }
    }
  }

 private:
  // Any three consecutive rows fall into different slots, so loading row y + 1 replaces row y - 2,
  // which is no longer needed.
  uint8_t* Line(int y) { return &lines_[y % 3 * line_size_]; }

  void FilterRow(uint8_t* line, const uint8_t* row, size_t row_bytes) const {
    std::memcpy(line, row, row_bytes);
    // One or two pixels have no interior to blend.
    if (row_bytes <= 2 * kPixelBytes) return;
    Blend(line + kPixelBytes, row, row + kPixelBytes, row + 2 * kPixelBytes,
          row_bytes - 2 * kPixelBytes);
  }

  void Blend(uint8_t* out, const uint8_t* before, const uint8_t* middle, const uint8_t* after,
             size_t count) const {
    const uint8_t rounding = rounding_;
    for (size_t i = 0; i < count; ++i) {
      // Rounding happens twice and must stay in two steps. For 10, 20, 13 with rounding 1, the
      // sides give 12 and the result is 16; with rounding 0 they give 11 and 15.
      const auto sides = static_cast<uint8_t>((before[i] + after[i] + rounding) >> 1);
      out[i] = static_cast<uint8_t>((sides + middle[i] + rounding) >> 1);
    }
  }

  uint8_t rounding_;
  size_t line_size_;
  // Declared after line_size_, which its initialiser reads. Sized for the full image width, so any
  // narrower run fits.
  std::vector<uint8_t> lines_;
};

void SmoothZeroRuns(SmoothingFilter& filter, const FrameView& destination, const FrameView& source,
                    const uint8_t* modes) {
  const int columns = payload::DivideRoundingUp(destination.width, kMacroblockSide);
  for (int y = 0; y < destination.height; y += kMacroblockSide, modes += columns) {
    for (int first = 0; first < columns;) {
      int end = first;
      while (end < columns && modes[end] == 0) ++end;
      if (end > first) {
        const int x = first * kMacroblockSide;
        const int width = (end - first) * kMacroblockSide;
        filter.Apply(destination.Area(x, y, width, kMacroblockSide),
                     source.Area(x, y, width, kMacroblockSide));
      }
      // Skips the nonzero macroblock that ended the run. Modes 0, 0, 5, 0 at width 60 filter x = 0
      // to 31 and x = 48 to 59.
      first = end + 1;
    }
  }
}

}  // namespace

ZAMError SmoothFrameImage(const FrameView& destination, const FrameView& source,
                          const uint8_t* modes) {
  if (destination.bits_per_pixel != 32 || destination.width < 2 || destination.height < 2) {
    return source.pixels ? CopyFrameImage(destination, source) : zamErrSuccess;
  }
  const FrameView& input = source.pixels ? source : destination;
  if (!destination.HasSameShape(input)) return zamErrGeneral;

  SmoothingFilter filter(destination.width);
  if (modes) {
    SmoothZeroRuns(filter, destination, input, modes);
  } else {
    filter.Apply(destination, input);
  }
  return zamErrSuccess;
}

}  // namespace pimora
