// The animation of one joint: a clock, and the two things that it can drive. A setter arms the
// colour morph or the curves, and starting the clock sets whatever is armed going.
#pragma once

#include <array>
#include <cstdint>

#include "base/math/bezier_curve.h"
#include "engine/render3d/color_pair.h"

namespace pimora {

// Any other loop mode plays once.
constexpr int32_t kJointRepeats = 1;
constexpr int32_t kJointGoesBackAndForth = 2;

struct JointAppearance {
  E3DColorPair colors = {};
  int32_t transparency = 0;  // From 0, opaque, to 256.

  bool operator==(const JointAppearance&) const = default;
};

struct JointPose {
  E3DVector position = {};
  E3DVector angles = {};  // Degrees about each axis.
  E3DVector scale = {};
};

struct JointActivation {
  struct Step {
    int64_t time;  // Within the duration.
    bool finished;
  };

  bool IsRunning() const { return duration != 0 && (morphs_colors || follows_curves); }
  void Stop();

  // These three are for a running activation.
  Step AdvanceClock(uint32_t milliseconds);
  JointAppearance AppearanceAt(int64_t at) const;
  // A curve without a whole segment gives zero.
  JointPose PoseAt(int64_t at) const;

  // An empty curve gives `position`, no rotation or no scaling.
  JointPose FirstPose(const E3DVector& position) const;
  JointPose LastPose(const E3DVector& position) const;

  std::array<E3DVectorArray*, 3> Curves() { return {&positions, &angles, &scales}; }

  int32_t loop_mode = 0;
  int32_t duration = 0;  // 0: idle.
  uint32_t time = 0;     // Going back and forth, it runs up to twice the duration.

  bool morphs_colors = false;
  JointAppearance start;
  JointAppearance end;

  bool follows_curves = false;
  E3DVectorArray positions;
  E3DVectorArray angles;
  E3DVectorArray scales;
};

}  // namespace pimora
