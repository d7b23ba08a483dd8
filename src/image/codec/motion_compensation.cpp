/*
 * Rebuilds the predicted picture of a difference frame from its references. Read takes modes and
 * vectors from the stream and sums the stored differences into real vectors; Reset instead gives
 * the whole grid one mode and no motion. After either, PredictMacroBlockRow goes through one line
 * of macroblocks, has Predict cut a moved and interpolated copy out of one or both references, and
 * writes the result to the destination.
 */
#include "image/codec/motion_compensation.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/entropy/decode_context.h"

namespace pimora {
namespace {

using payload::kMacroblockSide;
using payload::kVectorBytes;

constexpr size_t kMaxRowBytes = kMacroblockSide * 4;
using PixelRow = std::array<uint8_t, kMaxRowBytes>;

// One spare row, for the interpolation between rows.
using Prediction = std::array<PixelRow, kMacroblockSide + 1>;

void AverageInto(PixelRow& row, const PixelRow& other) {
  for (size_t i = 0; i < kMaxRowBytes; ++i) {
    // Halves round up: 3 and 4 give 4. The full row is averaged even for a narrower macroblock;
    // the bytes beyond its width are not copied out.
    row[i] = static_cast<uint8_t>((row[i] + other[i] + 1) >> 1);
  }
}

// The macroblock at (x, y) moved by a vector in half pixels. A vector that leaves the picture keeps
// only its half-pixel part, and the neighbours that this needs are clamped to the edge.
void Predict(Prediction& rows, const FrameView& reference, int x, int y, const uint8_t* vector,
             bool whole_pixels) {
  const auto delta_x = static_cast<int8_t>(vector[0]);
  const auto delta_y = static_cast<int8_t>(vector[1]);
  // The shift rounds down and the low bit holds the half: -3 is -2 whole pixels plus a half, which
  // makes -1.5.
  const int moved_x = x + (delta_x >> 1);
  const int moved_y = y + (delta_y >> 1);
  if (moved_x >= 0 && moved_y >= 0 && moved_x + kMacroblockSide <= reference.width &&
      moved_y + kMacroblockSide <= reference.height) {
    x = moved_x;
    y = moved_y;
  }
  const bool half_x = (delta_x & 1) && !whole_pixels;
  const bool half_y = (delta_y & 1) && !whole_pixels;

  const size_t pixel_bytes = reference.BytesPerPixel();
  // An unmoved macroblock may stick out at the right. In a picture 40 pixels wide, the one at x =
  // 32 has 8 pixels a row, and copying 16 would run past the row.
  const int width = std::min(kMacroblockSide, reference.width - x);
  const size_t row_bytes = width * pixel_bytes;
  const int last_neighbor = std::min(x + width, reference.width - 1);
  PixelRow neighbors{};
  for (int row = 0; row < kMacroblockSide + (half_y ? 1 : 0); ++row) {
    const int source_y = std::min(y + row, reference.height - 1);
    const uint8_t* source = reference.Pixel(x, source_y);
    std::memcpy(rows[row].data(), source, row_bytes);
    if (!half_x) continue;
    // The neighbours are the same row one pixel further right. The last one is fetched separately,
    // because at the picture's edge it has to be the edge pixel repeated.
    std::memcpy(neighbors.data(), source + pixel_bytes, row_bytes - pixel_bytes);
    std::memcpy(&neighbors[row_bytes - pixel_bytes], reference.Pixel(last_neighbor, source_y),
                pixel_bytes);
    AverageInto(rows[row], neighbors);
  }
  if (!half_y) return;
  // Going downwards, a row is averaged with the next one while that still holds its own pixels.
  // The spare row serves the last.
  for (int row = 0; row < kMacroblockSide; ++row) AverageInto(rows[row], rows[row + 1]);
}

}  // namespace

ZAMError ReadGammaSegment(TOVAKDecodeContext& context, uint8_t* bytes, size_t count) {
  context.InitializeGammaDecoder();
  return SuccessIf(context.DecodeGammaBytes(bytes, count) == count);
}

MotionCompensation::MotionCompensation(payload::MacroblockGrid grid)
    : grid_(grid), modes_(grid.Count()), vectors_(modes_.size() * kVectorBytes) {}

ZAMError MotionCompensation::Read(TOVAKDecodeContext& context) {
  RETURN_IF_ERROR(ReadGammaSegment(context, modes_.data(), modes_.size()));
  RETURN_IF_ERROR(ReadGammaSegment(context, vectors_.data(), vectors_.size()));
  // Has to run exactly once for each read, since a second pass would sum the sums.
  AccumulateVectors();
  return zamErrSuccess;
}

void MotionCompensation::Reset(payload::Mode mode) {
  std::ranges::fill(modes_, mode);
  std::ranges::fill(vectors_, 0);
}

// Vectors are stored as differences from above and from the left.
void MotionCompensation::AccumulateVectors() {
  const size_t line_bytes = static_cast<size_t>(grid_.columns) * kVectorBytes;
  // Byte sums wrap, which undoes the wrapping subtraction in the encoder: 4, 2, 253 along a line
  // become 4, 6, 3. Going forwards matters, because the neighbour added must already be complete.
  for (size_t i = line_bytes; i < vectors_.size(); ++i) vectors_[i] += vectors_[i - line_bytes];
  for (size_t line = 0; line < vectors_.size(); line += line_bytes) {
    for (size_t i = line + kVectorBytes; i < line + line_bytes; ++i) {
      vectors_[i] += vectors_[i - kVectorBytes];
    }
  }
}

void MotionCompensation::PredictMacroBlockRow(const FrameView& destination, int line,
                                              const References& references) const {
  const int y = line * kMacroblockSide;
  Prediction prediction{};
  Prediction second{};
  for (int column = 0; column < grid_.columns; ++column) {
    const int x = column * kMacroblockSide;
    const size_t index = static_cast<size_t>(line) * grid_.columns + column;
    const uint8_t mode = modes_[index];
    const uint8_t* vector = &vectors_[index * kVectorBytes];
    const bool both = mode == payload::kBothReferences;
    const bool from_earlier = both || mode == payload::kEarlierReference;
    // Without pixels in the later reference, a mode that names both falls back to the earlier one,
    // and a mode that names the later alone predicts zeros.
    const bool from_later = (both || mode == payload::kLaterReference) && references.later.pixels;

    if (from_earlier)
      Predict(prediction, references.earlier, x, y, vector, references.whole_pixels);
    if (from_later) {
      Predict(from_earlier ? second : prediction, references.later, x, y, vector + 2,
              references.whole_pixels);
    }
    if (!from_earlier && !from_later) prediction = {};

    const FrameView target = destination.Area(x, y, kMacroblockSide, kMacroblockSide);
    for (int row = 0; row < target.height; ++row) {
      if (from_earlier && from_later) AverageInto(prediction[row], second[row]);
      std::memcpy(target.Row(row), prediction[row].data(), target.RowBytes());
    }
  }
}

}  // namespace pimora
