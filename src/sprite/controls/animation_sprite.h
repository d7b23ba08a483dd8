// A sprite that steps through the frames of an animation as the tree's time passes. Every script
// sprite is one.
//
// It shares the frames and copies the sequence when the animation is attached, so the animation
// itself may go at any time.
#pragma once

#include <memory>

#include "sprite/core/sprite_interface.h"

namespace pimora {

class PIXAnimation;

// What may move with time, for the whole process. All are on at first.
constexpr int32_t kAnimateFrames = 0x1;
constexpr int32_t kAnimateActivations = 0x2;
constexpr int32_t kAnimateEffects = 0x4;

// Clears, then sets, and gives the new flags.
int32_t ModifyAnimationFlags(int32_t set, int32_t clear);
inline int32_t GetAnimationFlags() { return ModifyAnimationFlags(0, 0); }

class EAnimationSprite : public ESpriteInterface {
  ZAM_CLASS(EAnimationSprite, ESpriteInterface);

  static constexpr int32_t kEndless = -1;
  // For the position, the duration and the end of BeginAnimation().
  static constexpr int32_t kUnspecified = -1;

  // Positions are those of the animation's sequence, and times are milliseconds.
  struct Playback {
    uint32_t image_index = 0;
    int32_t position = 0;
    int32_t loops = kEndless;    // Passes left; 0 is stopped.
    int32_t start_position = 0;  // Of every pass but the first.
    int32_t end_position = 0;    // The last one of a pass.
    uint32_t duration = 0;       // From position 0 to the end.
    uint32_t elapsed = 0;
  };

  EAnimationSprite();
  ~EAnimationSprite() override;

  // Shows the first step, turned about the hot spot. The count of loops stays as it was.
  void AttachAnimation(const PIXAnimation& animation);

  // Fails without an animation.
  ZAMError BeginAnimation(int32_t loops, int32_t position, int32_t duration, int32_t start,
                          int32_t end);
  void EndAnimation() { playback_.loops = 0; }
  bool IsDuringAnimation() const { return animation_ != nullptr && playback_.loops != 0; }

  // For saved games.
  const Playback& GetPlayback() const { return playback_; }
  void SetPlayback(const Playback& playback);

  void AdvanceTime(uint32_t milliseconds) override;
  uint32_t SetFlags(uint32_t flags) override;
  void DeleteImage() override;

 protected:
  // Being given any other image ends the animation.
  void OnImageChanged() override;

 private:
  void StepFrames(uint32_t milliseconds);
  void EndPass(uint32_t step_count);
  void ShowFrame(uint32_t index);

  std::unique_ptr<PIXAnimation> animation_;
  Playback playback_;
};

}  // namespace pimora
