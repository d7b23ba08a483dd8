// The records of a particle system. Most quantities come as a value and a range: each particle gets
// the value plus a random part of the range. Times are milliseconds, and speeds are per second.
#pragma once

#include <array>
#include <cstdint>

#include "image/geometry.h"

namespace pimora {

// A sideways swing about the particle's path.
struct ParticleFlickness {
  double rAmplitude = 0;
  double rAmplitudeRange = 0;
  double rFrequency = 0;  // Really the period, in seconds.
  double rFrequencyRange = 0;
};

// A bit of `nFlags`: a particle outlives its animation, which starts again.
constexpr uint32_t kParticleLoops = 0x1;

struct ParticleParam {
  uint32_t nFlags = 0;
  int32_t nDuration = 0;        // 0: no limit.
  int32_t nAnimationSpeed = 0;  // 256 is real time.

  // A particle fades in from, and out to, this transparency and zoom.
  int32_t nFadein = 0;
  int32_t nFadeout = 0;
  int32_t nFadeTransparency = 0;
  double rFadeZoom = 0;

  double rGenWidth = 0;  // Half the size of the area of birth, unless there is a mask.
  double rGenHeight = 0;
  double rGenAngle = 0;  // Degrees.
  double rGenAngleRange = 0;
  double rGenVelocity = 0;
  double rGenVelocityRange = 0;
  double rShrink = 0;  // The fraction of the velocity that is lost in a second.
  double rRevSpeed = 0;
  double rRevSpeedRange = 0;
  double rZoom = 0;
  double rZoomRange = 0;
  std::array<ParticleFlickness, 2> pfFlickness = {};
  PointF vGenSpeed = {};  // Added to every velocity, times 1 + a part of the range.
  double rGenSpeedRange = 0;
  PointF vStream = {};
  PointF vGravity = {};  // Its effect adds up once in each step, however long that is.
};

struct Particle {
  struct Wobble {
    double amplitude = 0;
    double period = 0;
  };

  int32_t slot = 0;
  int32_t age = 0;
  int32_t animation_time = 0;
  PointF shown;  // The position with the wobble.
  PointF position;
  PointF velocity;
  PointF fall;  // What gravity adds to the position in each step.
  double angle = 0;
  double spin = 0;
  double zoom = 0;
  std::array<Wobble, 2> wobbles = {};
  PointF wobble_direction;
  double wobble_phase = 0;
};

}  // namespace pimora
