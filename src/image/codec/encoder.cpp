/*
 * Checks images against the header, pairs them with a routine that splits pixels into planes, and
 * hands them to the lossless or the lossy frame encoder. For a predicted lossy frame,
 * EstimateMotion comes first: it stores motion tables here and turns the frame into a residual,
 * which EncodeImage then codes together with those tables. Initialize must succeed before either
 * call, because without a header no image is accepted.
 */
#include "image/codec/encoder.h"

#include <utility>

#include "image/codec/lossless_encoder.h"
#include "image/codec/lossy_encoder.h"
#include "image/codec/payload.h"

namespace pimora {

ZAMError TOVAKEncoder::Initialize(const YAVImageInfoHeader& info) {
  Delete();
  if (!info.IsSupported()) return zamErrGeneral;
  // Lossy headers must name the gamma coder, the architecture that ApplyPreset fills in.
  if (info.IsLossy() && info.architecture != YAVImageInfoHeader::kGammaCoder) return zamErrGeneral;
  info_ = info;
  return zamErrSuccess;
}

void TOVAKEncoder::Delete() {
  info_.reset();
  ResetMotion();
}

std::optional<FrameView> TOVAKEncoder::InCodedOrder(const PIXImageBuffer& image) const {
  const FrameView view = FrameView::WholeLines(image);
  // Both callers rely on this test to reject calls made before Initialize or after Delete, when
  // info_ is empty.
  if (!info_ || view.width != info_->width || view.height != info_->LineCount()) {
    return std::nullopt;
  }
  return view.FlippedIf(info_->height < 0);
}

ZAMError TOVAKEncoder::EncodeImage(const PIXImageBuffer& image, TOVAKEncodeContext& context,
                                   uint32_t flags) {
  const std::optional<FrameView> view = InCodedOrder(image);
  if (!view) return zamErrGeneral;
  // The view is already in coded order, so the frame encoders need not know about the sign of the
  // height.
  const EncoderInput input = {*view, GetInputRoutine(view->format, view->bits_per_pixel, flags)};
  if (!input.read) return zamErrGeneral;

  const EncoderProgress progress = [this](int line, int column) {
    return OnEncodedBlock(line, column);
  };
  if (info_->IsLossless()) return EncodeLosslessFrame(*info_, input, flags, context, progress);

  // No decoder can write a lossy frame back to 16-bit pixels.
  if (view->bits_per_pixel == 16) return zamErrGeneral;
  // Moving the tables out makes them last for one lossy frame. A key frame discards them too, so
  // they cannot leak into a later difference frame.
  const MotionTables motion = std::exchange(motion_, {});
  return EncodeLossyFrame(*info_, parameters_, input,
                          (flags & kDifferenceFrame) ? &motion : nullptr, context, progress);
}

ZAMError TOVAKEncoder::EstimateMotion(const PIXImageBuffer& frame, const PIXImageBuffer& earlier,
                                      int32_t& change, const PIXImageBuffer* later) {
  const std::optional<FrameView> frame_view = InCodedOrder(frame);
  const std::optional<FrameView> earlier_view = InCodedOrder(earlier);
  // Without a later image this holds an empty view and not nullopt, so that the test below fails
  // only for an image of the wrong size.
  const std::optional<FrameView> later_view = later ? InCodedOrder(*later) : FrameView();
  if (!frame_view || !earlier_view || !later_view || !frame_view->IsTrueColor() ||
      !frame_view->HasSameShape(*earlier_view) ||
      (later && !frame_view->HasSameShape(*later_view))) {
    return zamErrGeneral;
  }
  // This overwrites the frame's pixels even though the buffer is passed as const, so a caller that
  // still needs the picture must copy it first.
  motion_ = SubtractMotion(*frame_view, *earlier_view, *later_view);
  change = motion_.change;
  return zamErrSuccess;
}

ZAMError TOVAKEncoder::OnEncodedBlock(int /*line*/, int /*column*/) { return zamErrSuccess; }

InputRoutine TOVAKEncoder::GetInputRoutine(uint32_t format, int bits_per_pixel,
                                           uint32_t /*flags*/) {
  switch (bits_per_pixel) {
    case 8:
      return SplitPixels<1, 1>;
    case 16:
      return SplitPixels16;
    case 24:
      return SplitPixels<3, 3>;
    case 32:
      return payload::HasCodedAlpha(format) ? SplitPixels<4, 4> : SplitPixels<4, 3>;
    default:
      return nullptr;
  }
}

}  // namespace pimora
