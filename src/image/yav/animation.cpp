/*
 * Turns queued records into pictures and decides which of them is current. Opening, rewinding and
 * jumping go through ShowFromKeyFrame(), which decodes a key frame and steps on from there;
 * playing and short forward seeks go straight to Step(). DecodeFrame() fills the slots, with two
 * references taking turns, and each slot carries a frame number by which GetCurrentFrameImage()
 * finds the picture for current_frame_. In a lossy stream a new reference is held back until the
 * next one is decoded or the stream ends, which reference_unseen_ keeps track of.
 */
#include "image/yav/animation.h"

#include <algorithm>
#include <cstring>

#include "base/diagnostics/trace.h"
#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "codec/hux/sound_coder.h"
#include "image/codec/decoder.h"
#include "image/codec/payload.h"

namespace pimora {
namespace {

// The product needs 64 bits. Results round down, so converting there and back can lose a frame:
// with 300 frames in 10000 time units, frame 10 starts at 333, and time 333 gives frame 9.
uint32_t ScaleBy(uint32_t value, uint32_t numerator, uint32_t denominator) {
  return denominator == 0 ? 0 : static_cast<uint32_t>(uint64_t{value} * numerator / denominator);
}

}  // namespace

YAVAnimation::YAVAnimation() = default;

YAVAnimation::~YAVAnimation() { Close(); }

ZAMError YAVAnimation::Open(ZAMFileObject& file, int queue_length, uint32_t flags) {
  Close();
  if (file_.Open(file, YAVFile::Depth::kStream).Failed()) {
    zamDebugTrace("[YAVAnimation::Open] YAV ファイルヘッダを開けませんでした。\n");
    return u"ファイルヘッダを開けませんでした。";
  }
  image_decoder_ = CreateImageDecoder();
  if (!image_decoder_ || image_decoder_->Initialize(file_.GetImageInfo()).Failed()) {
    zamDebugTrace("[YAVAnimation::Open] デコーダーの初期化に失敗しました。\n");
    return u"デコーダーの初期化に失敗しました。";
  }
  image_context_ = std::make_unique<TOVAKDecodeContext>(yav::kContextBufferSize);
  // DecodeFrame() sets this flag for each record by its kind, so a caller's value must not stick.
  decode_flags_ = flags & ~TOVAKDecoder::kDifferenceFrame;

  // Sound has to be ready before reading starts, because blocks are decoded as the reading passes
  // them.
  OpenSound();
  RETURN_IF_ERROR(CreateFrameSlots());
  StartReading(queue_length);
  return ShowFromKeyFrame(0);
}

void YAVAnimation::Close() {
  // Comes first, so that no reading thread is still using the file or the sound decoder while they
  // are taken down.
  StopReading();
  slots_ = {};
  reference_slot_ = 0;
  reference_unseen_ = false;
  current_frame_ = 0;
  at_end_ = false;
  image_decoder_.reset();
  image_context_.reset();
  CloseSound();
  file_.Close().Ignore();
}

ZAMError YAVAnimation::CreateFrameSlots() {
  const YAVImageInfoHeader& info = file_.GetImageInfo();
  std::array<FrameSlot, kSlotCount> slots;
  // Lossless streams have neither bidirectional frames nor smoothed copies, so the two references
  // are enough.
  for (FrameSlot& slot : std::span(slots).first(IsLossless() ? 2 : kSlotCount)) {
    slot.image = CreateFrameBuffer(info.format, info.width, info.LineCount(),
                                   static_cast<int32_t>(info.DecodedBitsPerPixel()));
    if (!slot.image) return zamErrGeneral;
    slot.image->transparent_index = info.transparent_index;
  }
  // Stored only when complete: after a failure slots_[0].image stays null, which is what the
  // stepping and seeking methods check.
  slots_ = std::move(slots);
  return zamErrSuccess;
}

ImageRef YAVAnimation::CreateFrameBuffer(uint32_t format, int32_t width, int32_t height,
                                         int32_t bits_per_pixel) {
  return CreateImageBuffer(format, (format & kImageDoubleWidth) ? width / 2 : width, height,
                           bits_per_pixel);
}

std::unique_ptr<TOVAKDecoder> YAVAnimation::CreateImageDecoder() {
  return std::make_unique<TOVAKDecoder>();
}

PIXImageBuffer* YAVAnimation::GetCurrentFrameImage() const {
  // From the back, so that a smoothed copy wins over its reference.
  for (int slot = kSlotCount - 1; slot > 0; --slot) {
    if (slots_[slot].image && slots_[slot].frame == current_frame_) return slots_[slot].image.get();
  }
  return slots_[0].image.get();
}

std::span<const Pixel> YAVAnimation::GetPalette() const {
  const ImageRef& image = slots_[reference_slot_].image;
  return image ? image->palette : std::span<Pixel>();
}

uint32_t YAVAnimation::FrameToTime(uint32_t index) const {
  return ScaleBy(index, GetTotalTime(), GetFrameCount());
}

uint32_t YAVAnimation::TimeToFrame(uint32_t time) const {
  return ScaleBy(time, GetFrameCount(), GetTotalTime());
}

YAVAnimation::FrameKind YAVAnimation::GetFrameKind(const YAVFrameRecord* record) const {
  if (record && record->id == yav::kKeyFrame) return FrameKind::kKey;
  if (!record || record->id != yav::kDifferenceFrame) return FrameKind::kNone;
  // The mark is in the second payload byte, so a shorter payload counts as a plain difference
  // frame.
  const bool marked = record->payload.size() > 1 && (record->payload[1] & payload::kBidirectional);
  return marked && !IsLossless() ? FrameKind::kBidirectional : FrameKind::kDifference;
}

ZAMError YAVAnimation::Rewind() {
  if (!slots_[0].image) return zamErrGeneral;
  // DecodeFrame() clears this only for the frames after a key frame, so without this line the key
  // frame itself could be decoded roughly.
  decode_flags_ &= ~TOVAKDecoder::kFast;
  return ShowFromKeyFrame(0);
}

ZAMError YAVAnimation::SeekToFrame(uint32_t index) {
  if (!slots_[0].image) return zamErrGeneral;
  const auto current = static_cast<uint32_t>(current_frame_);
  if (index == current) return zamErrSuccess;

  const YAVFileHeader& header = file_.GetHeader();
  if (index > current && header.KeyFrameFor(index) == header.KeyFrameFor(current)) {
    // Going from 12 to 15 with a key frame at 10 passes over 13 and 14, without a jump and without
    // ending sound.
    return Step(index - current - 1, Quality::kExact);
  }

  if (sound_playing_) EndPlayback();
  decode_flags_ &= ~TOVAKDecoder::kFast;
  const ZAMError result = ShowFromKeyFrame(index);
  // The search has used up the queue, so the way back to the old frame is another seek.
  if (result.Failed()) ShowFromKeyFrame(current).Ignore();
  return result;
}

ZAMError YAVAnimation::ShowFromKeyFrame(uint32_t index) {
  const uint32_t key_frame = file_.GetHeader().KeyFrameFor(index);
  RETURN_IF_ERROR(SeekToKeyFrame(key_frame));
  return key_frame < index ? Step(index - key_frame - 1, Quality::kExact) : zamErrSuccess;
}

ZAMError YAVAnimation::SeekToKeyFrame(uint32_t key_frame) {
  RETURN_IF_ERROR(PositionAtKeyFrame(key_frame));
  const RecordPtr record = GetNextFrame();
  if (!record) {
    if (key_frame > 0 || GetFrameCount() > 0) return zamErrGeneral;
    ShowLastReference();  // An animation without frames opens, with no current one.
    return zamErrSuccess;
  }

  // Old numbers could match the new current frame and bring up a stale picture. They are cleared
  // only once a record is found, so a failed search keeps the old picture.
  for (FrameSlot& slot : slots_) slot.frame = kNoFrame;
  RETURN_IF_ERROR(DecodeFrame(*record));
  // A lossy key frame becomes current only when the frame after it has been decoded.
  if (!IsLossless()) return Step(0, Quality::kExact);
  ShowLastReference();
  return zamErrSuccess;
}

ZAMError YAVAnimation::StepFrames(uint32_t skip_count) {
  if (!slots_[0].image) return zamErrGeneral;
  return Step(skip_count, skip_count > 0 ? Quality::kCatchingUp : Quality::kExact);
}

ZAMError YAVAnimation::Step(uint32_t skip_count, Quality quality) {
  std::vector<RecordPtr> skipped;
  RecordPtr target = GetNextFrame();
  for (; target && skip_count > 0; --skip_count, target = GetNextFrame()) {
    // Nothing builds on a bidirectional frame.
    if (GetFrameKind(target.get()) != FrameKind::kBidirectional) {
      skipped.push_back(std::move(target));
    }
  }

  for (size_t i = FirstFrameNeeded(skipped, target.get()); i < skipped.size(); ++i) {
    // Set again for each frame, since decoding a key frame clears it.
    if (quality == Quality::kCatchingUp) decode_flags_ |= TOVAKDecoder::kFast;
    RETURN_IF_ERROR(DecodeFrame(*skipped[i]));
  }
  if (!target) {
    ShowLastReference();
    return zamErrSuccess;
  }

  if (quality == Quality::kCatchingUp) decode_flags_ |= TOVAKDecoder::kFast;
  RETURN_IF_ERROR(DecodeFrame(*target));
  if (IsLossless()) {
    ShowLastReference();
  } else {
    const bool bidirectional = GetFrameKind(target.get()) == FrameKind::kBidirectional;
    // With I0 P3 B1 B2 P6 in the stream, decoding B1 shows 1, but decoding P6 shows 3.
    // DecodeFrame() has already switched slots, so the older reference is the other one.
    current_frame_ = slots_[bidirectional ? kBidirectionalSlot : 1 - reference_slot_].frame;
    at_end_ = false;
  }
  return zamErrSuccess;
}

YAVAnimation::RecordPtr YAVAnimation::GetNextFrame() {
  RecordPtr record = GetNextRecord();
  while (record && record->id == yav::kPalette) {
    ApplyPalette(*record);
    record = GetNextRecord();
  }
  return record;
}

// Decoding can start at the last key frame, unless the target also needs the reference before it.
size_t YAVAnimation::FirstFrameNeeded(const std::vector<RecordPtr>& skipped,
                                      const YAVFrameRecord* target) const {
  const FrameKind target_kind = GetFrameKind(target);
  // A lossy key frame does not qualify: decoding it shows the reference before it, which may be
  // among the skipped frames.
  if (IsLossless() && target_kind == FrameKind::kKey) return skipped.size();

  for (size_t i = skipped.size(); i-- > 0;) {
    if (GetFrameKind(skipped[i].get()) != FrameKind::kKey) continue;
    // After skipping P and K, a bidirectional target needs both, so the answer is 0. After P, K
    // and P it is 1, as both references come from K onwards.
    return i + 1 == skipped.size() && target_kind == FrameKind::kBidirectional ? 0 : i;
  }
  return 0;
}

void YAVAnimation::ShowLastReference() {
  FrameSlot& reference = slots_[reference_slot_];
  // The first call after a new reference shows it; a further call with nothing new means the end.
  at_end_ = !std::exchange(reference_unseen_, false);
  if (at_end_) {
    // A player waits for the header's last frame, even where the stream is shorter than that.
    const auto last = static_cast<int32_t>(std::min<int64_t>(GetFrameCount(), INT32_MAX) - 1);
    FrameSlot& smoothed = slots_[kFirstSmoothedSlot + reference_slot_];
    // Renumbered along with its reference, and before it, or GetCurrentFrameImage() would fall
    // back to the unsmoothed picture.
    if (smoothed.frame == reference.frame) smoothed.frame = std::max(smoothed.frame, last);
    reference.frame = std::max(reference.frame, last);
  }
  current_frame_ = reference.frame;
}

ZAMError YAVAnimation::DecodeFrame(const YAVFrameRecord& record) {
  const FrameKind kind = GetFrameKind(&record);
  const PIXImageBuffer* newest = slots_[reference_slot_].image.get();
  uint32_t flags = decode_flags_;
  int target = kBidirectionalSlot;
  int smoothed = kBidirectionalSlot;
  if (kind == FrameKind::kBidirectional) {
    image_decoder_->SetReferenceFrames(slots_[1 - reference_slot_].image.get(), newest);
  } else {
    image_decoder_->SetReferenceFrames(newest);
    // The new frame builds on the newest reference and overwrites the older one. A bidirectional
    // frame leaves both as they are.
    reference_slot_ = 1 - reference_slot_;
    reference_unseen_ = true;
    target = reference_slot_;
    smoothed = kFirstSmoothedSlot + reference_slot_;
  }
  if (kind == FrameKind::kKey) {
    decode_flags_ &= ~TOVAKDecoder::kFast;
  } else {
    flags |= TOVAKDecoder::kDifferenceFrame;
  }

  EMemoryFile payload;
  payload.Open(record.payload);
  image_context_->AttachInputFile(&payload);
  image_decoder_->SetSmoothingTarget(slots_[smoothed].image.get());
  const ZAMError result =
      image_decoder_->DecodeImage(*slots_[target].image, *image_context_, flags);
  // The payload file is local, so the context must not keep pointing to it.
  image_context_->AttachInputFile(nullptr);

  const auto frame = static_cast<int32_t>(record.frame_number);
  if (image_decoder_->GetSmoothingTarget()) slots_[smoothed].frame = frame;
  slots_[target].frame = frame;
  return SuccessIf(result.Succeeded());
}

void YAVAnimation::ApplyPalette(const YAVFrameRecord& record) {
  for (const FrameSlot& slot : slots_) {
    if (!slot.image) continue;
    // A short record replaces only the first entries, and a long one is cut to the palette's size.
    const size_t size = std::min(slot.image->palette.size_bytes(), record.payload.size());
    if (size > 0) std::memcpy(slot.image->palette.data(), record.payload.data(), size);
  }
}

uint32_t YAVAnimation::GetFramesToSkip(uint32_t time) {
  const int64_t lateness = int64_t{TimeToFrame(time)} - current_frame_;
  if (lateness <= 0) return 0;
  const auto late = static_cast<size_t>(lateness);
  const auto pending = static_cast<uint32_t>(pending_bidirectional_);
  // Skipping all the pending ones costs little, as the reference after them is already decoded.
  // With 3 pending and 2 frames late, the next line skips 1 instead.
  if (late == pending) return pending;
  if (late < pending) return static_cast<uint32_t>(late - 1);

  const std::scoped_lock lock(queue_mutex_);
  uint32_t skip_count = pending;
  uint32_t frames_before = 0;
  // Aims at the last key frame within reach: with P P K P queued and 4 frames late, 2 are skipped
  // and K is next. Palettes take up a place in the queue but are not counted as frames.
  for (size_t i = 0; i < std::min(late, queue_.size()); ++i) {
    const FrameKind kind = GetFrameKind(queue_[i].get());
    if (kind == FrameKind::kKey) skip_count = frames_before;
    if (kind != FrameKind::kNone) ++frames_before;
  }
  return skip_count;
}

}  // namespace pimora
