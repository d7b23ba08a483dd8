/*
 * Routes each coded frame to the lossless or the lossy decoder, whichever Initialize created from
 * the image header, and picks the routine that turns decoded planes into destination pixels.
 * DecodeImage views the destination in coded row order; references and smoothing target go through
 * the same view, so that all agree on which row comes first. These other images are borrowed
 * pointers that the caller sets before the call. The grid size kept here serves subclasses that
 * follow progress through OnDecodedBlock.
 */
#include "image/codec/decoder.h"

#include <utility>

#include "codec/entropy/decode_context.h"
#include "image/codec/frame_operations.h"
#include "image/codec/lossless_decoder.h"
#include "image/codec/lossy_decoder.h"

namespace pimora {

// Defined here because the header only forward-declares the two decoder classes, and destroying a
// unique_ptr needs the complete type.
TOVAKDecoder::TOVAKDecoder() = default;
TOVAKDecoder::~TOVAKDecoder() = default;

ZAMError TOVAKDecoder::Initialize(const YAVImageInfoHeader& info) {
  // Starting empty keeps at most one of the two decoders alive. After an unsupported header
  // neither exists, and DecodeImage then returns zamErrGeneral.
  Delete();
  if (!info.IsSupported()) return zamErrGeneral;

  info_ = info;
  if (info.IsLossless()) {
    lossless_ = std::make_unique<LosslessDecoder>(info);
    blocks_per_line_ = lossless_->Columns();
    block_lines_ = lossless_->Lines();
  } else {
    lossy_ = std::make_unique<LossyDecoder>(info);
    blocks_per_line_ = lossy_->Grid().columns;
    block_lines_ = lossy_->Grid().lines;
  }
  return zamErrSuccess;
}

void TOVAKDecoder::Delete() {
  lossless_.reset();
  lossy_.reset();
  blocks_per_line_ = 0;
  block_lines_ = 0;
}

void TOVAKDecoder::SetReferenceFrames(const PIXImageBuffer* earlier, const PIXImageBuffer* later) {
  earlier_reference_ = earlier;
  later_reference_ = later;
}

ZAMError TOVAKDecoder::DecodeImage(const PIXImageBuffer& destination, TOVAKDecodeContext& context,
                                   uint32_t flags) {
  if (flags & kNeverFast) flags &= ~kFast;
  // Taken before anything can fail, so that GetSmoothingTarget returns null after an error. Within
  // a decode, only DecodeLossy puts the pointer back.
  const PIXImageBuffer* smoothing_target = std::exchange(smoothing_target_, nullptr);
  const FrameView view = InCodedOrder(&destination, flags);

  context.ClearBitBuffer();
  if (lossless_) return DecodeLossless(view, context, flags);
  if (lossy_) return DecodeLossy(view, context, flags, smoothing_target);
  return zamErrGeneral;
}

FrameView TOVAKDecoder::InCodedOrder(const PIXImageBuffer* image, uint32_t flags) const {
  if (!image) return {};
  // A negative height and kInvertRowOrder each flip the rows, so the two together cancel out.
  const bool inverted = flags & kInvertRowOrder;
  return FrameView::WholeLines(*image).FlippedIf((info_.height < 0) != inverted);
}

ZAMError TOVAKDecoder::DecodeLossless(const FrameView& destination, TOVAKDecodeContext& context,
                                      uint32_t flags) {
  RETURN_IF_ERROR(lossless_->ReadFrameHeader(context));
  const LosslessOutput output =
      GetLosslessOutput(destination.format, destination.bits_per_pixel, flags);
  if (!output) return zamErrGeneral;

  if (flags & kDifferenceFrame) {
    // The exchange uses the reference up, so it serves a single difference frame. A null one
    // yields a view without pixels, which skips the copy.
    const FrameView reference = InCodedOrder(std::exchange(earlier_reference_, nullptr), flags);
    // Shallower frames are stored whole, so they need nothing from the reference.
    if (reference.pixels && destination.IsTrueColor()) {
      RETURN_IF_ERROR(CopyFrameImage(destination, reference));
    }
  }

  // With a step of 1 each target area is one pixel, so the output routine reads just the block's
  // first sample.
  const int step = (flags & kOnePixelPerBlock) ? 1 : lossless_->Side();
  return lossless_->DecodeBlocks(context, [&](int line, int column, const PlanarSamples& block) {
    const int x = column * step;
    const int y = line * step;
    // With a step of 4, block column 3 starts at x = 12 and is not written to a destination 10
    // pixels wide, but OnDecodedBlock is still called for it.
    if (x < destination.width && y < destination.height) {
      output(destination.Area(x, y, step, step), block);
    }
    return OnDecodedBlock(line, column);
  });
}

ZAMError TOVAKDecoder::DecodeLossy(const FrameView& destination, TOVAKDecodeContext& context,
                                   uint32_t flags, const PIXImageBuffer* smoothing_target) {
  LossyDecoder::Frame frame = {
      .destination = destination,
      .earlier = earlier_reference_ ? InCodedOrder(earlier_reference_, flags) : destination,
      .later = InCodedOrder(later_reference_, flags),
      .output = GetLossyOutput(destination.format, destination.bits_per_pixel, flags),
      .is_difference = (flags & kDifferenceFrame) != 0,
      .fast = (flags & kFast) != 0,
  };
  RETURN_IF_ERROR(lossy_->BeginFrame(frame, context));
  // Read again once the frame has begun and before the first OnDecodedBlock, so that the getters
  // describe this frame's grid and not the one found by Initialize.
  blocks_per_line_ = lossy_->Grid().columns;
  block_lines_ = lossy_->Grid().lines;
  RETURN_IF_ERROR(lossy_->DecodeMacroblocks(
      context, [this](int line, int column) { return OnDecodedBlock(line, column); }));

  // Tested first, so these two flags win over kAlwaysSmooth.
  if (flags & (kFast | kNoSmoothing)) return zamErrSuccess;
  if ((lossy_->FrameFlags() & payload::kSmoothIntoTarget) || (flags & kAlwaysSmooth)) {
    // A missing target or a failed copy is not an error: the target stays null and the unsmoothed
    // destination is the result. Smoothing in place, below, does return its failure.
    if (smoothing_target &&
        SmoothFrameImage(InCodedOrder(smoothing_target, flags), destination).Succeeded()) {
      smoothing_target_ = smoothing_target;
    }
  } else if (lossy_->FrameFlags() & payload::kSmoothInPlace) {
    return SmoothFrameImage(destination, {}, lossy_->Modes());
  }
  return zamErrSuccess;
}

ZAMError TOVAKDecoder::OnDecodedBlock(int /*line*/, int /*column*/) { return zamErrSuccess; }

LosslessOutput TOVAKDecoder::GetLosslessOutput(uint32_t format, int bits_per_pixel,
                                               uint32_t flags) {
  const bool add = flags & kDifferenceFrame;
  // The shallow depths ignore the difference flag, since their frames are stored whole.
  if (bits_per_pixel == 8) return OutputLossless8;
  if (bits_per_pixel == 16) return OutputLossless16;
  if (bits_per_pixel == 32 && payload::HasCodedAlpha(format)) {
    return add ? AddLosslessBGRA : OutputLosslessBGRA;
  }
  if (bits_per_pixel == 24 || bits_per_pixel == 32) return add ? AddLosslessBGR : OutputLosslessBGR;
  return nullptr;
}

LossyOutput TOVAKDecoder::GetLossyOutput(uint32_t format, int bits_per_pixel, uint32_t flags) {
  const bool add = flags & kDifferenceFrame;
  if (bits_per_pixel == 8) return add ? AddLossyGrey : OutputLossyGrey;
  if (bits_per_pixel == 32 && payload::HasCodedAlpha(format)) {
    return add ? AddLossyBGRA : OutputLossyBGRA;
  }
  if (bits_per_pixel == 24 || bits_per_pixel == 32) return add ? AddLossyBGR : OutputLossyBGR;
  return nullptr;
}

}  // namespace pimora
