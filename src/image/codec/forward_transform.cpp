/*
 * Turns a whole picture into blocks of cosine coefficients in scan order, grouped by macroblock.
 * SamplePlanes first converts all pixels to float planes, then a PlaneTransformer for each plane
 * delivers rows of blocks from top to bottom, and TransformFrame files them at their places in the
 * macroblocks. In lapped mode each block is also combined with its right and lower neighbours,
 * directly on the coefficients, which is why rows and columns beyond the coded grid are
 * transformed as well.
 */
#include "image/codec/forward_transform.h"

#include <algorithm>

#include "codec/transform/cosine_transform.h"
#include "codec/transform/float_kernels.h"
#include "image/codec/image_info.h"

namespace pimora {
namespace {

using payload::kBlockArea;
using payload::kBlockSide;

constexpr int kBlockDegree = 3;
// A factor of sqrt(2 / side) belongs to each of the two passes; their product is applied once at
// the end.
constexpr float kCoefficientScale = 2.0f / kBlockSide;

// The picture as planes of Y, Cb, Cr and alpha.
class SamplePlanes {
 public:
  SamplePlanes(const EncoderInput& input, int channels, bool signed_pixels)
      : width_(input.image.width),
        height_(input.image.height),
        samples_(static_cast<size_t>(width_) * height_ * channels) {
    const size_t width = width_;
    // Sized for the maximum, because the input routine may write more planes than the image has
    // channels to keep.
    std::vector<uint8_t> bytes(width * payload::kMaxChannels);
    for (int y = 0; y < height_; ++y) {
      input.read(bytes.data(), width, input.image.Row(y), width_);
      for (int plane = 0; plane < channels; ++plane) {
        const uint8_t* source = &bytes[plane * width];
        float* row = &samples_[RowStart(plane, y)];
        // Residual pixels hold signed bytes, so 255 has to be read as -1 here.
        if (signed_pixels) {
          SignedBytesToFloats(row, reinterpret_cast<const int8_t*>(source), width);
        } else {
          UnsignedBytesToFloats(row, source, width);
        }
      }
      // Needs all three colour planes of the row in place. Grey pictures skip it, and alpha is
      // never converted.
      if (channels >= 3) ConvertRowToYCbCr(y);
    }
  }

  // The block may lie partly or wholly outside.
  CoefficientBlock ReadBlock(int plane, bool halved, int block_x, int block_y) const {
    CoefficientBlock block;
    for (int i = 0; i < kBlockArea; ++i) {
      const int x = block_x * kBlockSide + i % kBlockSide;
      const int y = block_y * kBlockSide + i / kBlockSide;
      // A halved plane takes each sample from a 2 x 2 square, so its block spans twice as many
      // pixels each way: sample 8 averages columns 16 and 17.
      block[i] = halved ? AverageOfFour(plane, 2 * x, 2 * y) : At(plane, x, y);
    }
    return block;
  }

 private:
  size_t RowStart(int plane, int y) const {
    return (static_cast<size_t>(plane) * height_ + y) * width_;
  }

  float At(int plane, int x, int y) const {
    // Clamping repeats the border pixels, so x = -3 reads column 0. This fills partial blocks at
    // the edges and the margin of lapped frames. The picture must not be empty, since std::clamp
    // needs its low bound not to exceed the high one.
    return samples_[RowStart(plane, std::clamp(y, 0, height_ - 1)) + std::clamp(x, 0, width_ - 1)];
  }

  float AverageOfFour(int plane, int x, int y) const {
    const float sum =
        At(plane, x, y) + At(plane, x + 1, y) + At(plane, x, y + 1) + At(plane, x + 1, y + 1);
    return sum * 0.25f;
  }

  void ConvertRowToYCbCr(int y) {
    float* first = &samples_[RowStart(0, y)];
    float* second = &samples_[RowStart(1, y)];
    float* third = &samples_[RowStart(2, y)];
    for (int x = 0; x < width_; ++x) {
      // Copied first because the results overwrite the inputs. The Y weights add up to 1 and those
      // of each colour difference to 0, so grey 100 becomes 100, 0, 0. Pure blue of 255 gives Y =
      // 31.875 and Cb = 127.5, and the decoder's Y + 7/4 Cb restores 255.
      const double blue = first[x];
      const double green = second[x];
      const double red = third[x];
      first[x] = static_cast<float>(1.0 / 8 * blue + 7.0 / 12 * green + 7.0 / 24 * red);
      second[x] = static_cast<float>(1.0 / 2 * blue - 1.0 / 3 * green - 1.0 / 6 * red);
      third[x] = static_cast<float>(-1.0 / 12 * blue - 7.0 / 18 * green + 17.0 / 36 * red);
    }
  }

  int width_;
  int height_;
  std::vector<float> samples_;
};

// Each pass transposes, so two of them leave the vertical frequency as the row.
CoefficientBlock ForwardDCTBlock(CoefficientBlock samples) {
  CoefficientBlock rows;
  float work[kBlockSide];
  for (size_t i = 0; i < kBlockSide; ++i) {
    ForwardFastDCT(&rows[i], kBlockSide, &samples[i * kBlockSide], work, kBlockDegree);
  }
  for (size_t i = 0; i < kBlockSide; ++i) {
    ForwardFastDCT(&samples[i], kBlockSide, &rows[i * kBlockSide], work, kBlockDegree);
  }
  ScaleFloats(samples.data(), kCoefficientScale, kBlockArea);
  return samples;
}

// The transpose of one of the decoder's rotations, whose constants are Q15.
void Unrotate(float& low, float& high, float cosine, float sine) {
  // Held in a temporary because the next line still needs the old low value. The squares of each
  // constant pair add up to about 32768 squared, so the rotation preserves magnitude.
  const float rotated_low = (low * cosine - high * sine) / 32768;
  high = (low * sine + high * cosine) / 32768;
  low = rotated_low;
}

// Replaces a block's cosine coefficients by the lapped ones of the stretch that it shares with the
// next block, in the direction whose frequencies are `step` apart. This is the decoder backwards:
// there, even + odd of one lapped block and even - odd of the next give a block's coefficients.
void LapWithNext(CoefficientBlock& block, const CoefficientBlock& next, size_t step) {
  // With a step of 1 the lines are rows and the frequencies horizontal; with a step of kBlockSide
  // the lines are columns and the frequencies vertical.
  const size_t line_step = kBlockSide / step;
  for (size_t line = 0; line < kBlockSide; ++line) {
    float* values = &block[line * line_step];
    const float* following = &next[line * line_step];
    for (size_t even = 0; even < kBlockSide * step; even += 2 * step) {
      const size_t odd = even + step;
      // The new pair keeps this block's difference and takes the neighbour's sum: 10 and 4 here
      // with 5 and 3 there give 6 and 8, hence 7 and 1. The neighbour must not yet be lapped in
      // this direction.
      const float difference = values[even] - values[odd];
      const float sum = following[even] + following[odd];
      values[even] = (sum + difference) / 2;
      values[odd] = (sum - difference) / 2;
    }
    // The three rotations share values 3 and 5, so their order matters.
    Unrotate(values[1 * step], values[3 * step], 22236, 24068);
    Unrotate(values[3 * step], values[5 * step], 15103, 29080);
    Unrotate(values[5 * step], values[7 * step], 7931, 31794);
  }
}

// Produces one plane's coefficients, a row of blocks at a time.
class PlaneTransformer {
 public:
  PlaneTransformer(const SamplePlanes& planes, int plane, bool halved, int columns, bool lapped)
      : planes_(planes), plane_(plane), halved_(halved), columns_(columns), lapped_(lapped) {
    // A lapped row needs the one below it, so one row is always transformed ahead.
    if (lapped_) upcoming_ = TransformRow();
  }

  std::vector<CoefficientBlock> NextRow() {
    std::vector<CoefficientBlock> row = TransformRow();
    if (!lapped_) return row;
    // After the swap, row is the earlier one and upcoming_ the one just made, still unlapped
    // vertically as the next call requires.
    row.swap(upcoming_);
    for (int x = 0; x < columns_; ++x) LapWithNext(row[x], upcoming_[x], kBlockSide);
    return row;
  }

 private:
  std::vector<CoefficientBlock> TransformRow() {
    // A lapped frame starts one macroblock above and to the left of the picture.
    const int margin = !lapped_ ? 0 : halved_ ? 1 : 2;
    // The extra block on the right serves only as a neighbour for the last column and stays in the
    // returned row, where callers must ignore it.
    std::vector<CoefficientBlock> row(columns_ + (lapped_ ? 1 : 0));
    for (int x = 0; x < std::ssize(row); ++x) {
      row[x] = ForwardDCTBlock(planes_.ReadBlock(plane_, halved_, x - margin, next_y_ - margin));
      // The left neighbour is lapped only now, while row[x] still holds its plain coefficients.
      if (lapped_ && x > 0) LapWithNext(row[x - 1], row[x], 1);
    }
    ++next_y_;
    return row;
  }

  const SamplePlanes& planes_;
  const int plane_;
  const bool halved_;
  const int columns_;
  const bool lapped_;
  int next_y_ = 0;
  std::vector<CoefficientBlock> upcoming_;
};

CoefficientBlock InScanOrder(const CoefficientBlock& block) {
  CoefficientBlock scanned;
  for (int i = 0; i < kBlockArea; ++i) scanned[i] = block[payload::kZigZag[i]];
  return scanned;
}

}  // namespace

std::vector<CoefficientBlock> TransformFrame(const YAVImageInfoHeader& info,
                                             const EncoderInput& input, TransformOptions options) {
  const payload::MacroblockLayout layout(info);
  const payload::MacroblockGrid grid(info, options.lapped);
  const SamplePlanes planes(input, info.ChannelCount(), options.signed_pixels);

  std::vector<CoefficientBlock> blocks(static_cast<size_t>(grid.Count()) * layout.block_count);
  // Each pass handles one plane and then skips its blocks: four for a full plane, one for a halved
  // plane.
  for (int first = 0; first < layout.block_count;) {
    const auto& place = layout.blocks[first];
    const int span = place.halved ? 1 : 2;  // Blocks along a macroblock's side.
    PlaneTransformer plane(planes, place.plane, place.halved, grid.columns * span, options.lapped);
    for (int y = 0; y < grid.lines * span; ++y) {
      // Rows come strictly in order, because the transformer advances by one with each call.
      const std::vector<CoefficientBlock> row = plane.NextRow();
      for (int x = 0; x < grid.columns * span; ++x) {
        // With a span of 2 and 10 macroblocks per line, the block at x = 5, y = 3 belongs to
        // macroblock 1 * 10 + 2 = 12 and is number first + 3 within it.
        const size_t macroblock = y / span * grid.columns + x / span;
        const int index = first + y % span * span + x % span;
        blocks[macroblock * layout.block_count + index] = InScanOrder(row[x]);
      }
    }
    first += span * span;
  }
  return blocks;
}

}  // namespace pimora
