// How a 3D particle is born, moves and fades. Most parameters come as a value and a range: each
// particle gets the value plus a random part of the range. Times are milliseconds, speeds are per
// second and angles are degrees.
#pragma once

#include <array>
#include <cstdint>

#include "base/math/matrix.h"
#include "host/graphics/particles/particle_param.h"
#include "host/graphics/particles/particle_random.h"

namespace pimora {

struct ParticleParam3D {
  uint32_t nFlags = 0;  // kParticleLoops.
  uint32_t nDuration = 0;
  int32_t nAnimationSpeed = 0;  // 256 is real time.

  uint32_t nFadein = 0;
  int32_t nFadeout = 0;
  uint32_t nFadeTransparency = 0;
  double rFadeZoom = 0;

  E3DVector vGenWidth = {};  // Half the size of the box of birth.
  E3DVector vGenAngle = {};  // Particles leave in a cone around this direction.
  double rGenAngleRange = 0;
  double rGenVelocity = 0;
  double rGenVelocityRange = 0;
  double rShrink = 0;  // The fraction of the velocity that is lost in a second.

  E3DVector vRevBaseAxis = {};  // Particles spin about this axis...
  double rRevSpeed = 0;
  double rRevSpeedRange = 0;
  E3DVector vRevRevAxis = {};  // ...after turning it about this one.
  double rRevRevRange = 0;

  double rZoom = 0;
  double rZoomRange = 0;
  std::array<ParticleFlickness, 2> pfFlickness = {};
  E3DVector vGenSpeed = {};  // Added to every velocity, times 1 + a part of the range.
  double rGenSpeedRange = 0;
  E3DVector vStream = {};
  E3DVector vGravity = {};  // Its effect adds up once in each step, however long that is.
};

struct Particle3D {
  struct Wobble {
    double amplitude = 0;
    double period = 0;  // Seconds.
    E3DVector direction = {};
  };
  struct Look {
    E3DRealMatrix matrix;
    uint32_t transparency;
  };

  // Takes 17 random numbers, whose order decides what a seed gives.
  static Particle3D Emit(const ParticleParam3D& param, size_t image_count, ParticleRandom& random);

  void Update(const ParticleParam3D& param, int32_t milliseconds);
  // `animation_length` is 0 for a still. An animation that does not loop is the particle's life,
  // whatever the duration says; one that does is wound back here.
  bool Survive(const ParticleParam3D& param, uint32_t animation_length);
  // Under a joint of that transparency.
  Look GetLook(const ParticleParam3D& param, int32_t transparency) const;

  uint32_t image = 0;
  uint32_t age = 0;
  uint32_t animation_time = 0;
  E3DVector shown;  // The position with the wobbles.
  E3DVector position;
  E3DVector velocity;
  E3DVector fall;  // What gravity adds to the position in each step.
  E3DVector axis;
  double angle = 0;
  double spin = 0;
  double zoom = 0;
  std::array<Wobble, 2> wobbles = {};
};

}  // namespace pimora
