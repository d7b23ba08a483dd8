/*
 * Plays a sequence of frames as the image of a sprite. AttachAnimation() takes a copy that shares
 * the frame images, BeginAnimation() sets the range, length and number of passes, and
 * AdvanceTime() turns elapsed time into a sequence position whose frame is shown. The playback
 * state holds both the clock and the frame index, and ShowFrame() keeps that index in step with
 * the image.
 */
#include "sprite/controls/animation_sprite.h"

#include <atomic>

#include "image/holder/animation.h"

namespace pimora {
namespace {

// One set of flags governs all animation sprites.
std::atomic<int32_t> animation_flags = kAnimateFrames | kAnimateActivations | kAnimateEffects;

std::unique_ptr<PIXAnimation> ShareFrames(const PIXAnimation& source) {
  auto copy = std::make_unique<PIXAnimation>();
  for (uint32_t index = 0; index < source.GetFrameCount(); ++index) {
    copy->AppendFrame(ImageRef::Share(source.GetFrameImage(index)));
  }
  copy->SetSequence({source.GetSequence().begin(), source.GetSequence().end()});
  copy->SetTotalTime(source.GetTotalTime());
  copy->SetHotSpot(source.GetHotSpot());
  return copy;
}

// The product is taken in 64 bits, and a zero denominator gives 0.
uint32_t Scale(uint32_t value, uint32_t numerator, uint32_t denominator) {
  return denominator != 0 ? static_cast<uint32_t>(uint64_t{value} * numerator / denominator) : 0;
}

}  // namespace

// Clearing comes before setting, so a bit in both arguments ends up set. Two zeros just read the
// flags.
int32_t ModifyAnimationFlags(int32_t set, int32_t clear) {
  if (clear != 0) animation_flags &= ~clear;
  return set != 0 ? animation_flags |= set : animation_flags.load();
}

EAnimationSprite::EAnimationSprite() = default;
EAnimationSprite::~EAnimationSprite() = default;

uint32_t EAnimationSprite::SetFlags(uint32_t flags) {
  return ESpriteInterface::SetFlags(flags | kSpriteTakesTimer);
}

void EAnimationSprite::DeleteImage() {
  animation_.reset();
  ESpriteInterface::DeleteImage();
}

void EAnimationSprite::OnImageChanged() {
  // An image other than the current frame has replaced the animation.
  if (animation_ != nullptr && GetImage() != animation_->GetFrameImage(playback_.image_index)) {
    animation_.reset();
  }
  ESpriteInterface::OnImageChanged();
}

void EAnimationSprite::ShowFrame(uint32_t index) {
  // Stored before the image is attached, so that OnImageChanged() compares with the new frame and
  // keeps the animation.
  playback_.image_index = index;
  PIXImageBuffer* const frame = animation_->GetFrameImage(index);
  if (frame != GetImage()) AttachImage(frame);
}

void EAnimationSprite::AttachAnimation(const PIXAnimation& animation) {
  // Copied first, because `animation` may be this sprite's own, which DeleteImage() destroys.
  std::unique_ptr<PIXAnimation> copy = ShareFrames(animation);
  DeleteImage();
  animation_ = std::move(copy);

  uint32_t step_count = animation_->GetSequenceLength();
  // Without a sequence each frame is one step. The minimum of 1 keeps the subtraction below from
  // wrapping around.
  if (step_count == 0) step_count = std::max(animation_->GetFrameCount(), 1u);
  // Only the loop count survives; the members not named here return to their defaults.
  playback_ = {.loops = playback_.loops,
               .end_position = static_cast<int32_t>(step_count - 1),
               .duration = static_cast<uint32_t>(animation_->GetTotalTime())};
  ShowFrame(animation_->GetSequenceFrame(0));

  SpriteParam param = GetParameter();
  param.ptRevCenter = animation_->GetHotSpot();
  SetParameter(param);
}

ZAMError EAnimationSprite::BeginAnimation(int32_t loops, int32_t position, int32_t duration,
                                          int32_t start, int32_t end) {
  if (animation_ == nullptr) return zamErrGeneral;
  if (position != kUnspecified) {
    playback_.position = position;
    ShowFrame(animation_->GetSequenceFrame(static_cast<uint32_t>(position)));
  }
  playback_.loops = loops;
  playback_.start_position = start;
  playback_.end_position = end;
  if (duration != kUnspecified) {
    playback_.duration = static_cast<uint32_t>(duration);
  } else if (end != kUnspecified) {
    // The pass lasts until the step after `end` would begin.
    playback_.duration = animation_->GetSequenceTime(static_cast<uint32_t>(end) + 1);
  } else {
    playback_.duration = static_cast<uint32_t>(animation_->GetTotalTime());
  }
  // Sets the clock to the start of the current step, so that the next tick goes on from there.
  playback_.elapsed = animation_->GetSequenceTime(static_cast<uint32_t>(playback_.position));
  return zamErrSuccess;
}

void EAnimationSprite::SetPlayback(const Playback& playback) {
  playback_ = playback;
  if (animation_ != nullptr) ShowFrame(playback.image_index);
}

void EAnimationSprite::AdvanceTime(uint32_t milliseconds) {
  if (IsDuringAnimation()) {
    if ((GetAnimationFlags() & kAnimateFrames) != 0) {
      StepFrames(milliseconds);
    } else if (playback_.loops > 0) {
      EndAnimation();
    }
  }
  ESpriteInterface::AdvanceTime(milliseconds);
}

void EAnimationSprite::StepFrames(uint32_t milliseconds) {
  const uint32_t step_count = playback_.end_position == kUnspecified
                                  ? animation_->GetSequenceLength()
                                  : static_cast<uint32_t>(playback_.end_position) + 1;
  playback_.elapsed += milliseconds;
  // EndPass() brings the clock back below a nonzero duration; otherwise the position would lie
  // past the last step.
  if (playback_.elapsed >= playback_.duration) EndPass(step_count);

  // With 8 steps in 800 ms, 250 ms give step 2.
  const uint32_t position = Scale(step_count, playback_.elapsed, playback_.duration);
  playback_.position = static_cast<int32_t>(position);
  ShowFrame(playback_.duration != 0 ? animation_->GetSequenceFrame(position) : 0);
}

// However long the tick was, it counts as one pass.
void EAnimationSprite::EndPass(uint32_t step_count) {
  const uint32_t duration = playback_.duration;
  const uint32_t start_time =
      Scale(static_cast<uint32_t>(playback_.start_position), duration, step_count);
  // A negative count is left alone and so repeats without end.
  if (playback_.loops > 0) --playback_.loops;

  uint32_t& elapsed = playback_.elapsed;
  if (duration == 0) {
    elapsed = start_time;
  } else if (playback_.loops == 0) {
    // One millisecond before the end still shows the last step: 8 * 799 / 800 gives 7.
    elapsed = duration - 1;
  } else {
    elapsed -= duration;
    // Later passes run from the start position only. With 8 steps in 800 ms and start 2,
    // start_time is 200; a clock of 950 becomes 150, then 150 % 600 + 200 = 350, which is step 3.
    // The test avoids a remainder by zero.
    if (duration > start_time) elapsed = elapsed % (duration - start_time) + start_time;
  }
}

}  // namespace pimora
