/*
 * Turns one frame into a lossy bit stream. A LossyFrame transforms the picture into coefficient
 * blocks when it is constructed, Quantize turns those into bytes and step exponents, and Write
 * emits the header, the tables and the bytes. The blocks stay untouched, so Quantize can run again
 * at another scale and overwrite its earlier result. Write must come after it, because Quantize is
 * what builds the tables. EncodeLossyFrame runs these steps, with ChooseScale deciding whether a
 * second pass is needed.
 */
#include "image/codec/lossy_encoder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "codec/entropy/encode_context.h"
#include "image/codec/image_info.h"
#include "image/codec/motion_estimation.h"
#include "image/codec/quantizer.h"

namespace pimora {
namespace {

// A template because the exponents are signed bytes and the motion tables unsigned ones. A count
// short of the full size becomes an error.
template <class Byte>
ZAMError WriteGammaSegment(TOVAKEncodeContext& context, const std::vector<Byte>& bytes) {
  return SuccessIf(context.EncodeGammaBytes(bytes.data(), bytes.size()) == bytes.size());
}

class LossyFrame {
 public:
  LossyFrame(const YAVImageInfoHeader& info, const TOVAKEncodeParameters& parameters,
             const EncoderInput& input, const MotionTables* motion)
      : parameters_(parameters),
        motion_(motion),
        // Motion breaks a residual at every macroblock edge, which lapping would smear.
        lapped_(info.transformation == YAVImageInfoHeader::kLappedTransform && !motion),
        layout_(info),
        grid_(info, lapped_),
        quantizer_(parameters, layout_, lapped_, motion != nullptr),
        blocks_(TransformFrame(info, input, {.lapped = lapped_, .signed_pixels = !!motion})),
        bytes_(blocks_.size() * payload::kBlockArea),
        exponents_(static_cast<size_t>(grid_.Count()) * 2) {}

  ZAMError Quantize(double scale, const EncoderProgress& progress) {
    quantizer_.BuildQuantisationTables(scale);
    size_t index = 0;
    for (int line = 0; line < grid_.lines; ++line) {
      for (int column = 0; column < grid_.columns; ++column, ++index) {
        // A difference frame may come with empty tables, so the modes are looked up only when
        // there are some.
        const bool unpredicted = HasTables() && motion_->modes[index] == payload::kNoReference;
        quantizer_.QuantizeMacroblock(&blocks_[index * layout_.block_count], unpredicted,
                                      &bytes_[index * layout_.CoefficientCount()],
                                      &exponents_[index * 2]);
        if (progress) RETURN_IF_ERROR(progress(line, column));
      }
    }
    return zamErrSuccess;
  }

  // The scale that should bring the frame within its bounds; 1 when it is.
  double ChooseScale() const {
    // Bounds that leave no range between them switch rate control off.
    if (parameters_.lower_bound >= parameters_.upper_bound) return 1;
    const size_t size =
        TOVAKEncodeContext::EstimateGammaBytesLength(bytes_.data(), bytes_.size()) / 8;
    const auto estimate = static_cast<double>(size);
    // A greater scale means finer steps and more bytes. With a lower bound of 20000 and an
    // estimate of 10000 the scale is 2 to the power 0.85, about 1.8. An estimate of 0 cannot be a
    // divisor, so it goes straight to the limit.
    if (size < parameters_.lower_bound) {
      return size == 0 ? kFinestScale
                       : std::min(std::pow(parameters_.lower_bound / estimate, 0.85), kFinestScale);
    }
    if (size > parameters_.upper_bound) {
      return std::max(std::pow(parameters_.upper_bound / estimate, 0.8), kCoarsestScale);
    }
    return 1;
  }

  ZAMError Write(TOVAKEncodeContext& context) const {
    const uint32_t transformation = lapped_ ? 0 : YAVImageInfoHeader::kCosineTransform;
    RETURN_IF_ERROR(context.WriteBits(
        payload::kLossyFrame << 24 | FrameFlags() << 16 | transformation << 8 | 8, 32));
    RETURN_IF_ERROR(context.WriteBits(0, 1));

    context.PrepareHuffmanEncoder(false);
    TOVAKHuffmanTree table_tree;
    for (const Quantizer::Table& table : quantizer_.Tables()) {
      for (const uint8_t entry : table) {
        RETURN_IF_ERROR(context.EncodeHuffmanSymbol(table_tree, entry));
      }
    }
    RETURN_IF_ERROR(WriteGammaSegment(context, exponents_));
    // Modes come before vectors, the order in which MotionCompensation::Read takes them.
    if (HasTables()) {
      RETURN_IF_ERROR(WriteGammaSegment(context, motion_->modes));
      RETURN_IF_ERROR(WriteGammaSegment(context, motion_->vectors));
    }
    if (context.Encode(bytes_.data(), bytes_.size()) < bytes_.size()) return zamErrGeneral;
    return context.Finish();
  }

 private:
  static constexpr double kFinestScale = 32;
  static constexpr double kCoarsestScale = 0.125;

  bool HasTables() const { return motion_ && !motion_->modes.empty(); }

  uint32_t FrameFlags() const {
    uint32_t flags = 0;
    if (HasTables()) flags |= payload::kHasMotionTables;
    if (motion_ && motion_->bidirectional) flags |= payload::kBidirectional;
    // At most one smoothing flag is written; if both bits are set, smoothing into the target wins.
    if (parameters_.smoothing & TOVAKEncodeParameters::kSmoothIntoTarget) {
      flags |= payload::kSmoothIntoTarget;
    } else if (parameters_.smoothing & TOVAKEncodeParameters::kSmoothInPlace) {
      flags |= payload::kSmoothInPlace;
    }
    return flags;
  }

  // Members are initialised in this order: grid_, quantizer_ and blocks_ use lapped_, and the two
  // byte vectors take their sizes from blocks_ and grid_.
  const TOVAKEncodeParameters& parameters_;
  const MotionTables* const motion_;
  const bool lapped_;
  const payload::MacroblockLayout layout_;
  const payload::MacroblockGrid grid_;
  Quantizer quantizer_;
  const std::vector<CoefficientBlock> blocks_;
  std::vector<int8_t> bytes_;
  std::vector<int8_t> exponents_;
};

}  // namespace

ZAMError EncodeLossyFrame(const YAVImageInfoHeader& info, const TOVAKEncodeParameters& parameters,
                          const EncoderInput& input, const MotionTables* motion,
                          TOVAKEncodeContext& context, const EncoderProgress& progress) {
  LossyFrame frame(info, parameters, input, motion);
  RETURN_IF_ERROR(frame.Quantize(1, progress));
  // There is one correction at most and its size is not measured again, so the result may still
  // miss the bounds. The second pass runs without progress, so the caller does not see the same
  // macroblocks reported twice.
  if (const double scale = frame.ChooseScale(); scale != 1) {
    RETURN_IF_ERROR(frame.Quantize(scale, nullptr));
  }
  return frame.Write(context);
}

}  // namespace pimora
