/*
 * Codes frames and chooses how each one is stored. WriteFrame() either holds a frame back or makes
 * it a reference, which is coded on its own and, unless a key frame is forced, also as a
 * difference from the previous reference. The chosen form is reconstructed, because the frames
 * held back are coded against the references on both sides of them. They are written ahead of the
 * later reference, so the file stays in display order and the reader does the reordering.
 * PrepareImageEncoders() has to run first, as it creates the encoders and the reference images.
 */
#include <future>

#include "base/io/binary_writer.h"
#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"
#include "image/codec/decoder.h"
#include "image/codec/encoder.h"
#include "image/codec/frame_operations.h"
#include "image/library.h"
#include "image/yav/animation_writer.h"

namespace pimora {
namespace {

// Gathers a frame in memory, so that its length is known before it is chosen.
class MemoryEncodeContext : public TOVAKEncodeContext {
 public:
  explicit MemoryEncodeContext(std::vector<uint8_t>& bytes)
      : TOVAKEncodeContext(yav::kContextBufferSize), out_(bytes) {}

  size_t WriteNextData(const void* buffer, size_t count) override {
    out_.WriteBytes(buffer, count);
    return count;
  }

 private:
  BinaryWriter out_;
};

ZAMError EncodeToMemory(TOVAKEncoder& encoder, const PIXImageBuffer& image, uint32_t flags,
                        std::vector<uint8_t>& payload) {
  MemoryEncodeContext context(payload);
  return encoder.EncodeImage(image, context, flags);
}

// The writer's own frames are never double width, but the caller's may be.
ZAMError CopyFrame(const ImageRef& destination, const PIXImageBuffer& source) {
  return CopyFrameImage(*destination, FrameView::WholeLines(source));
}

}  // namespace

std::unique_ptr<TOVAKEncoder> YAVAnimationWriter::CreateImageEncoder() {
  return std::make_unique<TOVAKEncoder>();
}

ZAMError YAVAnimationWriter::PrepareImageEncoders() {
  for (std::unique_ptr<TOVAKEncoder>* encoder : {&key_encoder_, &difference_encoder_}) {
    *encoder = CreateImageEncoder();
    if (!*encoder || (*encoder)->Initialize(image_info_).Failed()) {
      return u"画像エンコーダの初期化に失敗しました";
    }
  }
  // Without prediction each frame is a key frame, so no reference images are needed and they stay
  // null.
  if (!CanPredictFrames()) return zamErrSuccess;

  previous_reference_ = AllocateFrameImage();
  reconstruction_ = AllocateFrameImage();
  residual_ = AllocateFrameImage();
  return SuccessIf(previous_reference_ && reconstruction_ && residual_);
}

ImageRef YAVAnimationWriter::AllocateFrameImage() const {
  return CreateImageBuffer(image_info_.format & ~kImageDoubleWidth, image_info_.width,
                           image_info_.LineCount(),
                           static_cast<int32_t>(image_info_.bits_per_pixel));
}

ZAMError YAVAnimationWriter::WritePreview(const PIXImageBuffer& image, uint32_t flags) {
  if (state_ != State::kInStream) return zamErrGeneral;
  // The preview has its own image info, so it gets an encoder of its own and leaves the state of
  // the frame encoders alone.
  const std::unique_ptr<TOVAKEncoder> encoder = CreateImageEncoder();
  if (!encoder) return zamErrGeneral;
  RETURN_IF_ERROR(encoder->Initialize(preview_info_));

  Bytes payload;
  RETURN_IF_ERROR(EncodeToMemory(*encoder, image, flags, payload));
  return WriteRecord(State::kInStream, yav::kPreview, payload.data(), payload.size());
}

ZAMError YAVAnimationWriter::WriteFrame(const PIXImageBuffer& image, uint32_t flags) {
  if (state_ != State::kInStream || !HasImages()) return zamErrGeneral;
  // Whether a frame is a difference is decided here, so the caller's flag is dropped and set again
  // where it applies.
  flags &= ~TOVAKEncoder::kDifferenceFrame;

  const uint32_t number = progress_.frames_written;
  const bool force_key = !CanPredictFrames() || header_.KeyFrameFor(number) == number;
  // With a spacing of 3, the counts 0 and 1 since the key frame hold a frame back, and a count of
  // 2 gives 3 % 3 == 0, a reference. A spacing of 1 holds nothing back.
  const bool between_references = (progress_.frames_since_key + 1) % reference_spacing_ != 0;
  if (!force_key && image_info_.IsLossy() && between_references) {
    RETURN_IF_ERROR(HoldBack(image, flags));
  } else {
    RETURN_IF_ERROR(WriteReferenceFrame(image, flags, force_key));
  }
  ++progress_.frames_written;
  return zamErrSuccess;
}

ZAMError YAVAnimationWriter::HoldBack(const PIXImageBuffer& image, uint32_t flags) {
  // The caller's image may change before the later reference arrives, and MakeResidual() works in
  // place, so a copy is kept.
  ImageRef copy = AllocateFrameImage();
  if (!copy) return zamErrGeneral;
  RETURN_IF_ERROR(CopyFrame(copy, image));
  held_frames_.push_back({std::move(copy), flags});
  ++progress_.frames_since_key;
  return zamErrSuccess;
}

// No later reference will come, so the last frame held back has to be one.
ZAMError YAVAnimationWriter::WriteLastHeldFrame() {
  if (held_frames_.empty()) return zamErrSuccess;
  const HeldFrame last = std::move(held_frames_.back());
  // Taken off the list first, so that the frames remaining there are coded as bidirectional
  // between the previous reference and this one. It was already counted when it was held back.
  held_frames_.pop_back();
  return WriteReferenceFrame(*last.image, last.flags, true);
}

ZAMError YAVAnimationWriter::WriteReferenceFrame(const PIXImageBuffer& image, uint32_t flags,
                                                 bool force_key) {
  CodedFrame frame;
  RETURN_IF_ERROR(CodeReferenceFrame(image, flags, force_key, frame));
  progress_.frames_since_key = frame.is_key ? 0 : progress_.frames_since_key + 1;

  if (CanPredictFrames()) {
    RETURN_IF_ERROR(Reconstruct(frame, image));
    // The frames held back need both references, so this comes after Reconstruct() and before the
    // swap. The swap then makes the new reference the previous one and frees the older image for
    // reuse.
    RETURN_IF_ERROR(WriteBidirectionalFrames());
    std::swap(previous_reference_, reconstruction_);
  }
  // Set before the flush, so that the sound block written just ahead of a key frame becomes a key
  // block.
  progress_.key_frame_since_sound |= frame.is_key;
  RETURN_IF_ERROR(FlushSound());
  return WriteRecord(State::kInStream, frame.is_key ? yav::kKeyFrame : yav::kDifferenceFrame,
                     frame.payload.data(), frame.payload.size());
}

ZAMError YAVAnimationWriter::CodeReferenceFrame(const PIXImageBuffer& image, uint32_t flags,
                                                bool force_key, CodedFrame& frame) {
  key_encoder_->SetParameters(parameters_);
  if (!force_key) {
    int32_t change = 0;
    RETURN_IF_ERROR(CopyFrame(residual_, image));
    RETURN_IF_ERROR(MakeResidual(*residual_, flags, nullptr, change));
    // A lossy frame that differs this much from the previous reference is stored as a key frame,
    // without trying a difference.
    force_key = image_info_.IsLossy() && change >= parameters_.scene_threshold;
  }
  if (force_key) {
    difference_encoder_->ResetMotion();
    return EncodeToMemory(*key_encoder_, image, flags, frame.payload);
  }

  Bytes difference;
  difference_encoder_->SetParameters(parameters_.ForDifferenceFrames());
  // The two codings use separate encoders and separate buffers, so they can run side by side. When
  // deferred, the difference is coded inside get(), which therefore has to come before its size is
  // read.
  std::future<ZAMError> difference_result =
      std::async(worker_enabled_ ? std::launch::async : std::launch::deferred, [&] {
        InitializeImageLibraryTask();
        return EncodeToMemory(*difference_encoder_, *residual_,
                              flags | TOVAKEncoder::kDifferenceFrame, difference);
      });
  const ZAMError key_result = EncodeToMemory(*key_encoder_, image, flags, frame.payload);
  RETURN_IF_ERROR(difference_result.get());
  RETURN_IF_ERROR(key_result);

  // Lossy differences pile up error, so each further one has to win by a wider margin.
  size_t difference_cost = difference.size();
  if (image_info_.IsLossy()) {
    const size_t references_since_key = (progress_.frames_since_key + 1) / reference_spacing_;
    // With a spacing of 1, the first difference after a key frame counts at 8/8 of its size and
    // the ninth at 16/8. There 600 bytes count as 1200, and a key form of 1100 bytes wins.
    difference_cost = difference_cost * (references_since_key + 7) / 8;
  }
  // Equal sizes go to the difference.
  if (frame.payload.size() >= difference_cost) frame = {false, std::move(difference)};
  return zamErrSuccess;
}

// In place, against the previous reference and, for a bidirectional frame, the later one.
ZAMError YAVAnimationWriter::MakeResidual(const PIXImageBuffer& frame, uint32_t flags,
                                          const PIXImageBuffer* later, int32_t& change) {
  if (image_info_.IsLossless()) return SubtractFrameImage(frame, *previous_reference_);
  if (!(flags & TOVAKEncoder::kNoMotionSearch)) {
    return difference_encoder_->EstimateMotion(frame, *previous_reference_, change, later);
  }
  // Without a motion search the change is still measured, since the scene threshold depends on it.
  change = MeasureFrameChange(frame, *previous_reference_);
  if (later) difference_encoder_->MarkBidirectional();
  return zamErrSuccess;
}

// What the next frames are coded against. For a lossy frame that is midway between what a reader
// will see and the source, so that only half of the coding noise is paid for again.
ZAMError YAVAnimationWriter::Reconstruct(const CodedFrame& frame, const PIXImageBuffer& image) {
  // A lossless frame decodes to its source, so a copy saves the decoding.
  if (image_info_.IsLossless()) return CopyFrame(reconstruction_, image);

  EMemoryFile payload;
  payload.Open(frame.payload);
  TOVAKDecodeContext context(yav::kContextBufferSize);
  context.AttachInputFile(&payload);

  TOVAKDecoder decoder;
  RETURN_IF_ERROR(decoder.Initialize(image_info_));
  // The payload is decoded as a reader would do it, against the same previous reference that the
  // difference was made from.
  decoder.SetReferenceFrames(previous_reference_.get());
  RETURN_IF_ERROR(decoder.DecodeImage(*reconstruction_, context,
                                      frame.is_key ? 0 : TOVAKDecoder::kDifferenceFrame));
  // A value decoded as 100 from a source of 108 becomes 104.
  return AverageFrameImages(*reconstruction_, *reconstruction_, FrameView::WholeLines(image));
}

ZAMError YAVAnimationWriter::WriteBidirectionalFrames() {
  difference_encoder_->SetParameters(parameters_.ForBidirectionalFrames());
  // The list is emptied before the loop, so a failure midway does not leave frames behind to be
  // coded against the wrong references.
  for (const HeldFrame& held : std::exchange(held_frames_, {})) {
    int32_t change = 0;
    // The later reference is still in `reconstruction_` here, because WriteReferenceFrame() swaps
    // the two afterwards.
    RETURN_IF_ERROR(MakeResidual(*held.image, held.flags, reconstruction_.get(), change));
    Bytes payload;
    RETURN_IF_ERROR(EncodeToMemory(*difference_encoder_, *held.image,
                                   held.flags | TOVAKEncoder::kDifferenceFrame, payload));
    RETURN_IF_ERROR(
        WriteRecord(State::kInStream, yav::kDifferenceFrame, payload.data(), payload.size()));
  }
  return zamErrSuccess;
}

}  // namespace pimora
