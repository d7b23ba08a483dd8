/*
 * Codes one frame without loss: a header, then for each block its code, if the image has three or
 * more channels, and its transformed bytes. EncodeLosslessFrame() drives the loop;
 * BlockTransformer loads a block, predicts it and searches for cheaper forms of it, and
 * BlockCodeWriter sends the resulting code through the same context ahead of the bytes. The
 * transformer carries edge values from block to block, so blocks must be loaded in order and
 * predicted exactly once, with a new transformer for each frame.
 */
#include "image/codec/lossless_encoder.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "codec/entropy/encode_context.h"
#include "image/codec/encoder.h"
#include "image/codec/payload.h"
#include "image/image_buffer.h"

namespace pimora {
namespace {

using Bytes = std::vector<uint8_t>;
using Info = YAVImageInfoHeader;

// Turns the blocks of one frame, taken in order, into the bytes to code.
class BlockTransformer {
 public:
  // `effort_` keeps just the two search flags, and zero means the full search. `above_` starts as
  // zeros, as the decoder's does at the top of a frame.
  BlockTransformer(const Info& info, uint32_t flags)
      : side_(1 << info.blocking_degree),
        area_(side_ * side_),
        channels_(info.ChannelCount()),
        effort_(flags & (TOVAKEncoder::kShortSearch | TOVAKEncoder::kShorterSearch)),
        // The gamma coder has room only for the colour operation in a block code.
        color_choice_only_(info.architecture == Info::kGammaCoder ||
                           (flags & TOVAKEncoder::kShorterSearch)),
        left_(static_cast<size_t>(side_) * channels_),
        above_(left_.size() * payload::DivideRoundingUp(info.width, side_)),
        best_(static_cast<size_t>(area_) * channels_),
        candidate_(best_.size()) {}

  int Side() const { return side_; }
  const Bytes& Symbols() const { return best_; }

  void Load(const EncoderInput& input, int column, int line) {
    if (column == 0) std::ranges::fill(left_, 0);
    column_ = column;

    const FrameView area = input.image.Area(column * side_, line * side_, side_, side_);
    // The reader gets room for kMaxChannels planes, and the resize below drops those the image
    // lacks. Clearing the buffer first leaves zeros wherever the area is smaller than a block.
    best_.assign(static_cast<size_t>(area_) * payload::kMaxChannels, 0);
    for (int y = 0; y < area.height; ++y) {
      input.read(&best_[static_cast<size_t>(y) * side_], area_, area.Row(y), area.width);
    }
    best_.resize(candidate_.size());
  }

  void ApplyBothPredictions() {
    PredictVertically();
    PredictHorizontally();
    best_.swap(candidate_);
  }

  // Each step starts from the cheapest bytes of the step before, and its choice is then final.
  // With both search flags set only the prediction is left. The full list omits 4, 8 and 12, which
  // have no target plane; the short one keeps the operations that change both other planes.
  uint8_t ChooseBlockCode() {
    const unsigned prediction = ChoosePrediction();
    if (effort_ == (TOVAKEncoder::kShortSearch | TOVAKEncoder::kShorterSearch)) {
      return static_cast<uint8_t>(prediction);
    }
    const unsigned operation = effort_ == 0 ? ChooseColorOperation({5, 6, 7, 9, 10, 11, 13, 14, 15})
                                            : ChooseColorOperation({7, 11, 15});
    const unsigned arrangement = color_choice_only_ ? 0 : ChooseArrangement();
    return static_cast<uint8_t>(operation | arrangement << payload::kArrangementShift | prediction);
  }

 private:
  // The estimate is for gamma coding even if the frame uses another coder. A poor estimate costs
  // size but not correctness, because the block code records what was chosen.
  static size_t Cost(const Bytes& bytes) {
    return TOVAKEncodeContext::EstimateGammaBytesLength(bytes.data(), bytes.size());
  }

  // Ties keep the earlier choice.
  bool AdoptCandidateIfCheaper() {
    const size_t cost = Cost(candidate_);
    if (cost >= best_cost_) return false;
    best_cost_ = cost;
    // After the swap candidate_ holds the former best bytes, so whoever makes the next candidate
    // must write all of it.
    best_.swap(candidate_);
    return true;
  }

  // Both paths set best_cost_, which the later steps compare against, so this has to run before
  // them.
  unsigned ChoosePrediction() {
    if (color_choice_only_) {
      ApplyBothPredictions();
      best_cost_ = Cost(best_);
      return payload::kBothPredictions;
    }
    PredictVertically();
    best_cost_ = Cost(best_);
    PredictHorizontally();
    return AdoptCandidateIfCheaper() ? payload::kBothPredictions : payload::kVerticalPrediction;
  }

  // In place.
  void PredictVertically() {
    uint8_t* row = best_.data();
    for (int plane = 0; plane < channels_; ++plane) {
      uint8_t* above = &above_[(static_cast<size_t>(column_) * channels_ + plane) * side_];
      for (int y = 0; y < side_; ++y, row += side_) {
        // The exchange stores the unpredicted sample in `above` and returns the one from the row
        // before. With 100 above, samples 103 and 101 become 3 and 254, and `above` ends up
        // holding the block's last row.
        for (int x = 0; x < side_; ++x) row[x] -= std::exchange(above[x], row[x]);
      }
    }
  }

  // Into the candidate. The predictor moves on whether or not the candidate is adopted.
  void PredictHorizontally() {
    size_t position = 0;
    // The entries follow the rows of best_, plane after plane. They are taken before any colour
    // operation, which matches the decoder: it undoes that operation before it saves its own left
    // values.
    for (uint8_t& left : left_) {
      for (int x = 0; x < side_; ++x, ++position) {
        candidate_[position] = static_cast<uint8_t>(best_[position] - left);
        left = best_[position];
      }
    }
  }

  unsigned ChooseColorOperation(std::initializer_list<unsigned> operations) {
    // A winning candidate replaces best_, so the starting bytes are kept apart; the operations are
    // alternatives and do not add up. The result is 0 if none of them is cheaper than no
    // operation.
    original_ = best_;
    unsigned chosen = 0;
    for (const unsigned operation : operations) {
      ApplyColorOperation(operation);
      if (AdoptCandidateIfCheaper()) chosen = operation;
    }
    return chosen;
  }

  // The low two bits go to the planes other than the source, in ascending order, and the source
  // uses up no bit. Operation 14, binary 1110, has source 2 and subtracts it from plane 1 only.
  void ApplyColorOperation(unsigned operation) {
    candidate_ = original_;
    const size_t source = (operation >> 2) - 1;
    unsigned targets = operation & 3;
    for (size_t plane = 0; plane < 3; ++plane) {
      if (plane == source) continue;
      if (targets & 1) {
        uint8_t* target = &candidate_[plane * area_];
        const uint8_t* base = &original_[source * area_];
        for (int i = 0, count = area_; i < count; ++i) target[i] -= base[i];
      }
      targets >>= 1;
    }
  }

  unsigned ChooseArrangement() {
    original_ = best_;
    payload::Arrangement chosen = payload::kPlanarRows;
    const auto consider = [&](payload::Arrangement arrangement) {
      Arrange(arrangement);
      if (AdoptCandidateIfCheaper()) chosen = arrangement;
    };
    if (effort_ == 0) {
      consider(payload::kPlanarColumns);
      consider(payload::kInterleavedRows);
      consider(payload::kInterleavedColumns);
    } else {
      // The short search makes two trials of the possible three: the result for interleaved rows
      // decides whether columns are tried interleaved or planar.
      consider(payload::kInterleavedRows);
      consider(chosen == payload::kInterleavedRows ? payload::kInterleavedColumns
                                                   : payload::kPlanarColumns);
    }
    return chosen;
  }

  // Reads the planes row by row and scatters them. With side 8 and three channels, interleaved
  // rows put plane 2, x = 5, y = 3 at 29 * 3 + 2 = 89. Do not pass kPlanarRows, the layout
  // original_ already has: it would be handled as interleaved columns.
  void Arrange(payload::Arrangement arrangement) {
    const bool by_rows = arrangement == payload::kInterleavedRows;
    const bool planar = arrangement == payload::kPlanarColumns;
    const uint8_t* source = original_.data();
    for (int plane = 0; plane < channels_; ++plane) {
      for (int y = 0; y < side_; ++y) {
        for (int x = 0; x < side_; ++x) {
          const int pixel = by_rows ? y * side_ + x : x * side_ + y;
          candidate_[planar ? plane * area_ + pixel : pixel * channels_ + plane] = *source++;
        }
      }
    }
  }

  const int side_;
  const int area_;
  const int channels_;
  const uint32_t effort_;
  const bool color_choice_only_;

  int column_ = 0;
  Bytes left_;   // Each row's last value, after vertical prediction.
  Bytes above_;  // The last row of each block column.

  Bytes best_;
  size_t best_cost_ = 0;
  Bytes candidate_;
  Bytes original_;  // What the candidates of the current step are made from.
};

// Writes block codes with the frame's entropy coder but with statistics of their own.
class BlockCodeWriter {
 public:
  BlockCodeWriter(int32_t coder, TOVAKEncodeContext& context) : coder_(coder), context_(context) {
    model_.Initialize();
  }

  ZAMError Write(uint8_t code) {
    // WriteBits() takes its bits from the top of the word, so the shift sends the low four bits of
    // the code. The prediction is not sent: the decoder assumes both, and ChoosePrediction() picks
    // both for this coder.
    if (coder_ == Info::kGammaCoder) return context_.WriteBits(uint32_t{code} << 28, 4);
    if (coder_ == Info::kHuffmanCoder) return context_.EncodeHuffmanSymbol(tree_, code);
    context_.EncodeModelSymbol(model_, code);
    return zamErrSuccess;
  }

 private:
  const int32_t coder_;
  TOVAKEncodeContext& context_;
  TOVAKHuffmanTree tree_;
  TOVAKProbModel model_;
};

// The reserved and flag bytes stay zero, which tells the decoder that block codes come inline. The
// single bit after the header is the one it requires to be zero.
ZAMError BeginFrame(int32_t coder, TOVAKEncodeContext& context) {
  constexpr uint32_t kSymbolBits = 8;
  const uint32_t header = coder == Info::kGammaCoder ? payload::kGammaFrame << 24
                          : coder == Info::kHuffmanCoder
                              ? payload::kHuffmanFrame << 24 | kSymbolBits
                              : payload::kArithmeticFrame << 24 | kSymbolBits;
  RETURN_IF_ERROR(context.WriteBits(header, 32));
  RETURN_IF_ERROR(context.WriteBits(0, 1));

  if (coder == Info::kGammaCoder) {
    context.PrepareGammaEncoder();
  } else if (coder == Info::kHuffmanCoder) {
    context.PrepareHuffmanEncoder(true);
  } else {
    context.PrepareArithmeticEncoder();
  }
  return zamErrSuccess;
}

}  // namespace

ZAMError EncodeLosslessFrame(const YAVImageInfoHeader& info, const EncoderInput& input,
                             uint32_t flags, TOVAKEncodeContext& context,
                             const EncoderProgress& progress) {
  RETURN_IF_ERROR(BeginFrame(info.architecture, context));

  BlockTransformer block(info, flags);
  BlockCodeWriter codes(info.architecture, context);
  for (int line = 0; line * block.Side() < input.image.height; ++line) {
    for (int column = 0; column * block.Side() < input.image.width; ++column) {
      block.Load(input, column, line);
      // Below three channels no code is written, and the decoder infers the treatment from the
      // format: both predictions for grey, plain samples otherwise.
      if (info.ChannelCount() >= 3) {
        RETURN_IF_ERROR(codes.Write(block.ChooseBlockCode()));
      } else if (info.format == kImageGrey) {
        block.ApplyBothPredictions();
      }
      const Bytes& symbols = block.Symbols();
      if (context.Encode(symbols.data(), symbols.size()) < symbols.size()) return zamErrGeneral;
      RETURN_IF_ERROR(progress(line, column));
    }
  }
  return context.Finish();
}

}  // namespace pimora
