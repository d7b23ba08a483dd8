/*
 * Restores a lossy frame one line of macroblocks at a time. BeginFrame() must succeed first: it
 * keeps the frame's views and reads the header, the quantisation tables, the exponents and any
 * motion tables, in stream order. DecodeMacroblocks() then fetches a line of coefficients, and
 * DecodeLine() takes each macroblock through scaling, the inverse transform and placement in
 * samples_, which WriteLine() passes to the frame's output. A lapped macroblock yields the samples
 * one macroblock up and to the left, so output then runs a line and a column behind decoding.
 */
#include "image/codec/lossy_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/thread/thread.h"

namespace pimora {
namespace {

using payload::kBlockArea;
using payload::kBlockSide;
using payload::kMacroblockSide;

// A macroblock's exponent scales a whole table in half octaves. Steps have three fraction bits.
class StepScale {
 public:
  // A step is (entry + 1) * 2^(exponent >> 1), and half as much again if the exponent is odd.
  // Entry 9 with exponent 3 gives 10 << 4 = 160, plus 80, which is 240 or, without the fraction
  // bits, 30.
  explicit StepScale(uint8_t stored_exponent) {
    const auto exponent = static_cast<int8_t>(stored_exponent);
    const int shift = (exponent >> 1) + kFractionBits;
    // Only the low 16 bits of a step count, so longer shifts give the same result as these.
    left_shift_ = std::clamp(shift, 0, 17);
    // At least one of the two shifts is zero. The limit is 17 and not 16 because half of `whole`
    // reaches one bit lower: after a shift by 16, an odd exponent could still set bit 15 of the
    // step.
    right_shift_ = std::clamp(-shift, 0, 17);
    half_mask_ = (exponent & 1) ? ~0 : 0;
  }

  int16_t Dequantize(uint8_t coefficient, uint8_t table_entry) const {
    const int whole = (table_entry + 1) << left_shift_;
    const auto step = static_cast<uint16_t>((whole + (whole >> 1 & half_mask_)) >> right_shift_);
    // The shift rounds down, so with a step of 1.5 the coefficients 1 and -1 give 1 and -2. The
    // result may not fit 16 bits, hence the clamp.
    const int value = (static_cast<int8_t>(coefficient) * step) >> kFractionBits;
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
  }

 private:
  static constexpr int kFractionBits = 3;

  int left_shift_;
  int right_shift_;
  int half_mask_;
};

using ByteBlock = std::array<uint8_t, kBlockArea>;

// Signed samples are stored in two's complement: -5 becomes 251, while as an unsigned sample it is
// cut to 0.
ByteBlock SaturateSamples(const SampleBlock& block, bool is_signed) {
  const int16_t lowest = is_signed ? -128 : 0;
  const int16_t highest = is_signed ? 127 : 255;
  ByteBlock bytes;
  for (int i = 0; i < kBlockArea; ++i) {
    bytes[i] = static_cast<uint8_t>(std::min(std::max(block[i], lowest), highest));
  }
  return bytes;
}

void PlaceBlock(uint8_t* out, size_t row_size, const ByteBlock& block) {
  for (int y = 0; y < kBlockSide; ++y) {
    std::memcpy(out + y * row_size, &block[y * kBlockSide], kBlockSide);
  }
}

// Columns are repeated; the rows in between are interpolated unless `fast`.
void PlaceEnlargedBlock(uint8_t* out, size_t row_size, const ByteBlock& block, bool fast) {
  constexpr int kOffset = 0x80;
  std::array<uint8_t, 2 * kBlockArea> rows;
  for (int i = 0; i < kBlockArea; ++i) rows[2 * i] = rows[2 * i + 1] = block[i];

  // The copy supplies the last row, which has no row below it in the block to average with, and in
  // fast mode all the rows.
  std::array<uint8_t, 2 * kBlockArea> between = rows;
  if (!fast) {
    for (size_t i = 0; i < rows.size() - kMacroblockSide; ++i) {
      // Flipping the top bit puts signed bytes in ascending order, so that they can be averaged.
      // -1 and 1 become 127 and 129, their average 128 flips back to 0; the raw bytes 255 and 1
      // would give 128, which is -128.
      const uint8_t upper = rows[i] ^ kOffset;
      const uint8_t lower = rows[i + kMacroblockSide] ^ kOffset;
      between[i] = static_cast<uint8_t>((upper + lower + 1) >> 1) ^ kOffset;
    }
  }
  for (int y = 0; y < kBlockSide; ++y, out += 2 * row_size) {
    std::memcpy(out, &rows[y * kMacroblockSide], kMacroblockSide);
    std::memcpy(out + row_size, &between[y * kMacroblockSide], kMacroblockSide);
  }
}

}  // namespace

// The buffers are sized for the transform the image declares. `motion_` uses the grid without
// lapping, because WriteLine() asks it for lines of the picture, with the delay already taken off.
LossyDecoder::LossyDecoder(const YAVImageInfoHeader& info)
    : info_(info),
      layout_(info),
      lapped_(info.transformation == YAVImageInfoHeader::kLappedTransform),
      grid_(info, lapped_),
      exponents_(static_cast<size_t>(grid_.Count()) * 2),
      motion_(payload::MacroblockGrid(info, false)),
      coefficients_(static_cast<size_t>(grid_.columns) * layout_.CoefficientCount()),
      above_contexts_(lapped_ ? grid_.columns : 0),
      row_size_(static_cast<size_t>(grid_.columns) * kMacroblockSide),
      samples_(row_size_ * kMacroblockSide * payload::kMaxChannels) {}

ZAMError LossyDecoder::BeginFrame(const Frame& frame, TOVAKDecodeContext& context) {
  if (!Accepts(frame)) return zamErrGeneral;
  frame_ = frame;

  RETURN_IF_ERROR(ReadFrameHeader(context));
  RETURN_IF_ERROR(ReadQuantisationTables(context));
  RETURN_IF_ERROR(
      ReadGammaSegment(context, exponents_.data(), static_cast<size_t>(grid_.Count()) * 2));
  if (frame_flags_ & payload::kHasMotionTables) RETURN_IF_ERROR(motion_.Read(context));

  // A frame that is not a difference drops any motion just read; the tables still had to be read,
  // because the coefficients come after them. A difference without tables refers to the earlier
  // frame throughout.
  if (!frame.is_difference) {
    motion_.Reset(payload::kNoReference);
  } else if (!(frame_flags_ & payload::kHasMotionTables)) {
    motion_.Reset(payload::kEarlierReference);
  }
  return zamErrSuccess;
}

// A difference needs an earlier frame of the destination's shape. The later one is optional, and
// null pixels mean there is none.
bool LossyDecoder::Accepts(const Frame& frame) const {
  const FrameView& destination = frame.destination;
  if (!frame.output || destination.width != info_.width ||
      destination.height != info_.LineCount()) {
    return false;
  }
  if (!frame.is_difference) return true;
  return frame.earlier.HasSameShape(destination) &&
         (!frame.later.pixels || frame.later.HasSameShape(destination));
}

ZAMError LossyDecoder::ReadFrameHeader(TOVAKDecodeContext& context) {
  const uint32_t kind = context.ReadBits(8);
  frame_flags_ = static_cast<uint8_t>(context.ReadBits(8));
  const uint32_t transformation = context.ReadBits(8);
  context.ReadBits(8);

  // A frame can give up the lapping its image declares but cannot introduce it, since the contexts
  // above are allocated for lapped images only. The grid depends on the outcome and is rebuilt for
  // each frame.
  lapped_ = info_.transformation == YAVImageInfoHeader::kLappedTransform &&
            transformation != YAVImageInfoHeader::kCosineTransform;
  grid_ = payload::MacroblockGrid(info_, lapped_);
  return SuccessIf(context.ReadBit() == 0 && kind == payload::kLossyFrame);
}

ZAMError LossyDecoder::ReadQuantisationTables(TOVAKDecodeContext& context) {
  // One tree serves all the tables in turn. Entries arrive in scan order and are one less than the
  // step they stand for, so zero is a valid entry.
  table_tree_.Initialize();
  context.PrepareHuffmanDecoder(false);
  for (auto& table : tables_) {
    for (uint8_t& entry : table) {
      const int symbol = context.DecodeHuffmanSymbol(table_tree_);
      if (symbol < 0 || symbol > 0xFF) return zamErrGeneral;
      entry = static_cast<uint8_t>(symbol);
    }
  }
  return zamErrSuccess;
}

ZAMError LossyDecoder::DecodeMacroblocks(TOVAKDecodeContext& context, const Progress& progress) {
  const size_t line_size = static_cast<size_t>(grid_.columns) * layout_.CoefficientCount();
  if (zamGetProcessorCount() >= 2) context.BeginPrefetch();
  context.RequestPrefetch(line_size);

  if (lapped_) std::ranges::fill(above_contexts_, LappedContext{});
  for (int line = 0; line < grid_.lines; ++line) {
    if (context.ReadPrefetchedData(coefficients_.data(), line_size) < line_size) {
      return zamErrGeneral;
    }
    // Asking for the next line before working on this one lets it be decoded in the meantime. The
    // last line asks for nothing, which keeps requests and reads paired.
    if (line + 1 < grid_.lines) context.RequestPrefetch(line_size);

    if (const ZAMError error = DecodeLine(line, progress); error.Failed()) {
      // The next line may already have been requested, and nobody will read it now.
      context.DiscardPrefetchedData();
      return error;
    }
  }
  return zamErrSuccess;
}

ZAMError LossyDecoder::DecodeLine(int line, const Progress& progress) {
  const int delay = lapped_ ? 1 : 0;
  left_context_ = {};
  for (int column = 0; column < grid_.columns; ++column) {
    const size_t index = static_cast<size_t>(line) * grid_.columns + column;
    DequantizeMacroBlock(&coefficients_[static_cast<size_t>(column) * layout_.CoefficientCount()],
                         &exponents_[2 * index]);
    if (lapped_) {
      InverseLOTMacroBlock(above_contexts_[column]);
    } else {
      InverseDCTMacroBlock();
    }
    // With lapping, the first line and the first column only fill the contexts. Four lapped
    // columns therefore give three columns of output.
    if (line >= delay && column >= delay) AssembleMacroBlock(column - delay);
    RETURN_IF_ERROR(progress(line, column));
  }
  if (line >= delay) WriteLine(line - delay);
  return zamErrSuccess;
}

void LossyDecoder::DequantizeMacroBlock(uint8_t* coefficients, const uint8_t* exponents) {
  const unsigned block_count = layout_.block_count;
  for (unsigned index = 0; index < block_count; ++index) {
    blocks_[index] = {};
    const int distance = layout_.blocks[index].IndexInPlane();
    // Without lapping, a block's first coefficient is stored as a difference from that of the
    // block IndexInPlane() places earlier. That one is already restored, because the loop runs
    // upwards. The sum wraps in a byte and changes the caller's buffer.
    if (!lapped_ && distance > 0) coefficients[index] += coefficients[index - distance];
  }

  // Most coefficients are zero, so look at eight at a time and visit only the others.
  const StepScale scales[] = {StepScale(exponents[0]), StepScale(exponents[1])};
  const unsigned reciprocal = 0x10000 / block_count + 1;  // Divides exactly up to 1024.
  for (unsigned start = 0; start < block_count * kBlockArea; start += sizeof(uint64_t)) {
    uint64_t eight;
    std::memcpy(&eight, coefficients + start, sizeof eight);
    while (eight != 0) {
      // The lowest set bit finds the next nonzero byte: bit 19 is in byte 2. This relies on
      // little-endian order, where the first byte in memory is the lowest. Zero bytes can be
      // passed over because the blocks were cleared above.
      const unsigned byte = std::countr_zero(eight) / 8;
      eight &= ~(uint64_t{0xFF} << (8 * byte));
      const unsigned position = start + byte;
      // The blocks are interleaved, one coefficient of each in turn. With six blocks the
      // reciprocal is 10923, and position 20 gives 218460 >> 16 = 3, so it is coefficient 3 of
      // block 20 - 18 = 2.
      const unsigned scan_index = position * reciprocal >> 16;
      const unsigned block = position - scan_index * block_count;
      const int table = layout_.blocks[block].Table();
      blocks_[block][payload::kZigZag[scan_index]] =
          scales[table].Dequantize(coefficients[position], tables_[table][scan_index]);
    }
  }
}

void LossyDecoder::InverseDCTMacroBlock() {
  for (int index = 0; index < layout_.block_count; ++index) {
    InverseDCTBlock(blocks_[index], frame_.fast);
  }
}

// Blocks in the same row of a plane share a left context and those in the same column an above
// context, so each continues from what the one before it left there. The order of the blocks
// therefore matters.
void LossyDecoder::InverseLOTMacroBlock(LappedContext& above) {
  for (int index = 0; index < layout_.block_count; ++index) {
    const auto& place = layout_.blocks[index];
    InverseLOTBlock(blocks_[index], left_context_[place.plane][place.row],
                    above[place.plane][place.column], frame_.fast);
  }
}

void LossyDecoder::AssembleMacroBlock(int column) {
  for (int index = 0; index < layout_.block_count; ++index) {
    const auto& place = layout_.blocks[index];
    const bool is_chroma = place.Table() == 1;
    // Chroma samples are signed in every frame, the others only in a difference.
    const ByteBlock bytes = SaturateSamples(blocks_[index], is_chroma || frame_.is_difference);

    // samples_ stacks the planes one below the other, each kMacroblockSide rows high and as wide
    // as the grid.
    const size_t row = place.plane * kMacroblockSide + place.row * kBlockSide;
    const size_t x = column * kMacroblockSide + place.column * kBlockSide;
    uint8_t* out = &samples_[row * row_size_ + x];
    if (place.halved) {
      PlaceEnlargedBlock(out, row_size_, bytes, frame_.fast);
    } else {
      PlaceBlock(out, row_size_, bytes);
    }
  }
}

void LossyDecoder::WriteLine(int line) {
  const FrameView& destination = frame_.destination;
  // The prediction has to be in the destination before the output receives the differences that
  // belong to it.
  if (frame_.is_difference && destination.IsTrueColor()) {
    motion_.PredictMacroBlockRow(destination, line, {frame_.earlier, frame_.later, frame_.fast});
  }
  // The next line reuses samples_, so the output must finish with them before it returns.
  frame_.output(destination.Area(0, line * kMacroblockSide, destination.width, kMacroblockSide),
                {samples_.data(), row_size_, row_size_ * kMacroblockSide});
}

}  // namespace pimora
