/*
 * Restores a losslessly coded frame block by block, in arithmetic modulo 256. ReadFrameHeader()
 * has to run first, because it settles whether the block codes come before the pixel data or
 * between the blocks; DecodeBlocks() then walks the grid line by line. For each block it gets a
 * code, reads the decoded symbols, undoes the arrangement, the colour operation and the
 * predictions, and hands the planes to the sink. Edge values kept from neighbouring blocks carry
 * the predictions across block borders, so the blocks have to be taken in order.
 */
#include "image/codec/lossless_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "image/codec/payload.h"
#include "image/image_buffer.h"

namespace pimora {
namespace {

using UsualSide = std::integral_constant<int, 8>;
// A gamma-coded frame gives each block its code in plain bits.
constexpr int kGammaBlockCodeBits = 4;

struct ColorOperation {
  int source = 0;
  std::array<bool, 3> targets{};
};

// Codes 4 to 15 hold the source plane plus one in bits 2 and 3, while bits 0 and 1 mark the other
// two planes in ascending order. Code 11, binary 1011, has source 1 and targets 0 and 2. Codes 0
// to 3 get no targets and change nothing. A source is never its own target, which AddBytes()
// relies on.
constexpr auto InverseColorOperations = [] {
  std::array<ColorOperation, 16> operations{};
  for (int code = 4; code < 16; ++code) {
    ColorOperation& operation = operations[code];
    operation.source = code / 4 - 1;
    operation.targets[operation.source == 0 ? 1 : 0] = code & 1;
    operation.targets[operation.source == 2 ? 1 : 2] = code & 2;
  }
  return operations;
}();

// The sums wrap modulo 256, which exactly reverses the encoder's wrapping subtraction. The two
// ranges must not overlap, as __restrict promises.
void AddBytes(uint8_t* __restrict sums, const uint8_t* __restrict addends, int count) {
  for (int i = 0; i < count; ++i) sums[i] = static_cast<uint8_t>(sums[i] + addends[i]);
}

// Gathers the symbols into planes stored row by row, the layout the later steps expect. A sample
// lies at plane * plane_step + y * y_step + x * x_step: with side 8, three channels and
// interleaved columns the steps are 1, 3 and 24, so plane 1, y = 1, x = 2 comes from symbol 52.
template <class Length>
void Rearrange(uint8_t* __restrict block, const uint8_t* __restrict symbols, unsigned arrangement,
               int channels, Length side) {
  const int area = side * side;
  if (arrangement == payload::kPlanarRows) {
    std::memcpy(block, symbols, static_cast<size_t>(area) * channels);
    return;
  }
  const bool interleaved = arrangement != payload::kPlanarColumns;
  const bool by_columns = arrangement != payload::kInterleavedRows;
  const int pixel_step = interleaved ? channels : 1;
  const int plane_step = interleaved ? 1 : area;
  const int x_step = by_columns ? side * pixel_step : pixel_step;
  const int y_step = by_columns ? pixel_step : side * pixel_step;
  for (int plane = 0; plane < channels; ++plane) {
    for (int y = 0; y < side; ++y, block += side) {
      const uint8_t* row = symbols + plane * plane_step + y * y_step;
      for (int x = 0; x < side; ++x) block[x] = row[x * x_step];
    }
  }
}

void UndoColorOperation(uint8_t* block, const ColorOperation& operation, int area) {
  for (int plane = 0; plane < 3; ++plane) {
    if (operation.targets[plane]) {
      AddBytes(block + plane * area, block + operation.source * area, area);
    }
  }
}

// A running sum along each row, started from the last value of the block to the left: with 10
// there, residuals 5 and 250 become 15 and 9. `rows` counts the rows of all planes together.
template <class Length>
void UndoHorizontalPrediction(uint8_t* row, const uint8_t* left, int rows, Length side) {
  for (int y = 0; y < rows; ++y, row += side) {
    uint8_t sum = left[y];
    for (int x = 0; x < side; ++x) row[x] = sum = static_cast<uint8_t>(sum + row[x]);
  }
}

// Works from top to bottom, because each row is added to the restored row above it. The last row
// of each plane then replaces `above` for the block below.
template <class Length>
void UndoVerticalPrediction(uint8_t* row, uint8_t* above, int channels, Length side) {
  for (int plane = 0; plane < channels; ++plane, above += side) {
    const uint8_t* previous = above;
    for (int y = 0; y < side; ++y, row += side) {
      AddBytes(row, previous, side);
      previous = row;
    }
    std::memcpy(above, previous, side);
  }
}

}  // namespace

// `block_` has room for kMaxChannels planes, and those beyond channels_ keep their initial zeros.
// `above_` takes its size from `left_`, so `left_` must stay declared before it.
LosslessDecoder::LosslessDecoder(const YAVImageInfoHeader& info)
    : coder_(info.architecture),
      channels_(info.ChannelCount()),
      side_(1 << info.blocking_degree),
      columns_(payload::DivideRoundingUp(info.width, side_)),
      lines_(payload::DivideRoundingUp(info.LineCount(), side_)),
      implied_code_(info.format == kImageGrey ? payload::kBothPredictions : 0),
      symbols_(static_cast<size_t>(side_) * side_ * channels_),
      block_(static_cast<size_t>(side_) * side_ * payload::kMaxChannels),
      left_(static_cast<size_t>(side_) * channels_),
      above_(left_.size() * columns_) {}

ZAMError LosslessDecoder::ReadFrameHeader(TOVAKDecodeContext& context) {
  const uint32_t kind = context.ReadBits(8);
  const uint32_t reserved = context.ReadBits(8);
  const uint32_t flags = context.ReadBits(8);
  const uint32_t symbol_bits = context.ReadBits(8);
  if (reserved != 0 || flags > payload::kCodesUpFront) return zamErrGeneral;

  codes_up_front_ = flags == payload::kCodesUpFront;
  if (codes_up_front_ && coder_ == YAVImageInfoHeader::kArithmeticCoder) return zamErrGeneral;
  switch (kind) {
    case payload::kGammaFrame:
      return SuccessIf(symbol_bits == 0);
    case payload::kHuffmanFrame:
      return SuccessIf(symbol_bits == 8);
    case payload::kArithmeticFrame:
      return SuccessIf(symbol_bits == 8 && !codes_up_front_);
    default:
      return zamErrGeneral;
  }
}

ZAMError LosslessDecoder::DecodeBlocks(TOVAKDecodeContext& context, const BlockSink& sink) {
  RETURN_IF_ERROR(BeginBlocks(context));

  // This is a view of block_, which the next block overwrites, so the sink must be done with the
  // samples when it returns.
  const PlanarSamples planes = {block_.data(), static_cast<size_t>(side_),
                                static_cast<size_t>(side_) * side_};
  std::ranges::fill(above_, 0);
  size_t index = 0;
  for (int line = 0; line < lines_; ++line) {
    // The first block of a line is predicted from zeros on its left, whereas above_ is cleared
    // once and carries over from line to line.
    std::ranges::fill(left_, 0);
    for (int column = 0; column < columns_; ++column) {
      const std::optional<uint8_t> code = BeginBlock(context, index++);
      if (!code) return zamErrGeneral;
      if (context.ReadPrefetchedData(symbols_.data(), symbols_.size()) < symbols_.size())
        return zamErrGeneral;

      uint8_t* above = &above_[column * left_.size()];
      if (side_ == UsualSide::value) {
        RestoreLosslessBlock(*code, above, UsualSide());
      } else {
        RestoreLosslessBlock(*code, above, side_);
      }
      RETURN_IF_ERROR(sink(line, column, planes));
    }
  }
  return zamErrSuccess;
}

ZAMError LosslessDecoder::BeginBlocks(TOVAKDecodeContext& context) {
  code_tree_.Initialize();
  code_model_.Initialize();

  codes_.clear();
  if (codes_up_front_ && HasBlockCodes()) {
    // The list grows only as codes are really read, so its memory follows the input and not the
    // size a header promises.
    for (int remaining = columns_ * lines_; remaining > 0; --remaining) {
      const std::optional<uint8_t> code = ReadBlockCode(context);
      if (!code) return zamErrGeneral;
      codes_.push_back(*code);
    }
  }
  if (context.ReadBit() != 0) return zamErrGeneral;

  if (coder_ == YAVImageInfoHeader::kGammaCoder) {
    context.PrepareGammaDecoder();
    if (codes_up_front_) context.InitializeGammaDecoder();
  } else if (coder_ == YAVImageInfoHeader::kHuffmanCoder) {
    context.PrepareHuffmanDecoder(true);
  } else {
    context.PrepareArithmeticDecoder();
  }
  return zamErrSuccess;
}

std::optional<uint8_t> LosslessDecoder::ReadBlockCode(TOVAKDecodeContext& context) {
  if (coder_ == YAVImageInfoHeader::kGammaCoder) {
    // Bit by bit, because ReadBits() gives zeros past the end: a header may promise millions of
    // blocks, and their codes must come from the input.
    uint32_t bits = 0;
    for (int count = 0; count < kGammaBlockCodeBits; ++count) {
      const int bit = context.ReadBit();
      if (bit == TOVAKDecodeContext::kNoBit) return std::nullopt;
      bits = bits << 1 | static_cast<uint32_t>(bit & 1);
    }
    // The four bits hold just the colour operation, so both predictions are implied.
    return static_cast<uint8_t>(bits | payload::kBothPredictions);
  }
  const int symbol = coder_ == YAVImageInfoHeader::kHuffmanCoder
                         ? context.DecodeHuffmanSymbol(code_tree_)
                         : context.DecodeModelSymbol(code_model_);
  if (symbol < 0 || symbol > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(symbol);
}

// With inline codes each block is a gamma segment of its own; otherwise the whole frame is one.
std::optional<uint8_t> LosslessDecoder::BeginBlock(TOVAKDecodeContext& context, size_t index) {
  if (codes_up_front_) return HasBlockCodes() ? codes_[index] : implied_code_;

  const std::optional<uint8_t> code = HasBlockCodes() ? ReadBlockCode(context) : implied_code_;
  // The code's plain bits lie in front of the block's gamma segment, so they must be read before
  // this call.
  if (coder_ == YAVImageInfoHeader::kGammaCoder) context.InitializeGammaDecoder();
  return code;
}

// Undoes the encoder's steps in reverse order. The encoder predicts vertically and then
// horizontally, so the horizontal prediction is undone first.
template <class Length>
void LosslessDecoder::RestoreLosslessBlock(unsigned code, uint8_t* above, Length side) {
  uint8_t* block = block_.data();
  uint8_t* left = left_.data();
  const int rows = side * channels_;

  Rearrange(block, symbols_.data(), code >> payload::kArrangementShift & 3, channels_, side);
  UndoColorOperation(block, InverseColorOperations[code & payload::kColorOperationMask],
                     side * side);
  if (code & payload::kHorizontalPrediction) UndoHorizontalPrediction(block, left, rows, side);
  // The encoder takes its left values after vertical prediction, so this copy must be made before
  // that prediction is undone. It is needed even if this block has no horizontal prediction,
  // because the next one may.
  for (int y = 0; y < rows; ++y) left[y] = block[y * side + side - 1];
  if (code & payload::kVerticalPrediction) UndoVerticalPrediction(block, above, channels_, side);
}

}  // namespace pimora
