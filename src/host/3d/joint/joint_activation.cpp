/*
 * Works out where a joint's animation stands. AdvanceClock() turns elapsed milliseconds into a
 * time within the duration, and the caller hands that time to AppearanceAt() and PoseAt(), so
 * colours and curves show the same instant. Both divide by the duration, which Stop() sets to 0,
 * so the last step must be evaluated before stopping. FirstPose() and LastPose() read the ends of
 * the curves without the clock.
 */
#include "host/3d/joint/joint_activation.h"

#include <algorithm>

namespace pimora {
namespace {

constexpr uint32_t kWholePhase = 256;

// Each side is truncated by itself, so the sum of the weights keeps a byte from overflowing.
Pixel BlendBytes(Pixel from, Pixel to, uint32_t phase) {
  Pixel result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // A byte that is 255 at both ends gives 127 + 127 = 254 at phase 128. Phases 0 and 256 give
    // the two ends exactly.
    const uint32_t old_part = ((from >> shift) & 0xFF) * (kWholePhase - phase) / kWholePhase;
    const uint32_t new_part = ((to >> shift) & 0xFF) * phase / kWholePhase;
    result |= (old_part + new_part) << shift;
  }
  return result;
}

}  // namespace

void JointActivation::Stop() {
  morphs_colors = false;
  follows_curves = false;
  duration = 0;
}

JointActivation::Step JointActivation::AdvanceClock(uint32_t milliseconds) {
  const int64_t length = duration;
  int64_t now = int64_t{time} + milliseconds;
  const bool loops = loop_mode == kJointRepeats || loop_mode == kJointGoesBackAndForth;
  // A negative duration finishes on the first step in any loop mode; the remainder below is for
  // positive lengths.
  if (now > length && (!loops || length < 0)) {
    time = static_cast<uint32_t>(now);
    return {.time = length, .finished = true};
  }

  // With a duration of 1000, a clock at 1300 repeats as 300. Going back and forth it stays 1300,
  // which the return below folds to 700; `time` keeps the unfolded value, so the next step still
  // knows the direction.
  if (now > length) now %= loop_mode == kJointRepeats ? length : 2 * length;
  time = static_cast<uint32_t>(now);
  return {.time = now > length ? 2 * length - now : now, .finished = false};
}

JointAppearance JointActivation::AppearanceAt(int64_t at) const {
  const auto phase = static_cast<uint32_t>(at * kWholePhase / duration);
  const uint32_t transparency = static_cast<uint32_t>(start.transparency) * (kWholePhase - phase) +
                                static_cast<uint32_t>(end.transparency) * phase;
  return {{BlendBytes(start.colors.multiplier, end.colors.multiplier, phase),
           BlendBytes(start.colors.adder, end.colors.adder, phase)},
          static_cast<int32_t>(transparency / kWholePhase)};
}

JointPose JointActivation::PoseAt(int64_t at) const {
  const double progress = static_cast<double>(at) / duration;
  JointPose pose;
  positions.Evaluate(pose.position, progress);
  angles.Evaluate(pose.angles, progress);
  scales.Evaluate(pose.scale, progress);
  return pose;
}

JointPose JointActivation::FirstPose(const E3DVector& position) const {
  return {positions.empty() ? position : positions.front(),
          angles.empty() ? E3DVector() : angles.front(),
          scales.empty() ? E3DVector(1, 1, 1) : scales.front()};
}

JointPose JointActivation::LastPose(const E3DVector& position) const {
  return {positions.empty() ? position : positions.back(),
          angles.empty() ? E3DVector() : angles.back(),
          scales.empty() ? E3DVector(1, 1, 1) : scales.back()};
}

}  // namespace pimora
