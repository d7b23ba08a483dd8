#include "host/3d/particles/particle_physics.h"

#include <cmath>
#include <numbers>

namespace pimora {
namespace {

// Unlike joints, particles use all of pi.
constexpr double kDegree = std::numbers::pi / 180;
constexpr double kFullTurn = 2 * std::numbers::pi;
constexpr double kTurnPerMillisecond = 0.006283185307179587;
constexpr int32_t kRealTime = 256;
constexpr int64_t kInvisible = 256;

template <class T>
void TurnAboutZ(BasicMatrix<T>& matrix, double radians) {
  matrix.RotateZ(static_cast<T>(std::sin(radians)), static_cast<T>(std::cos(radians)));
}

template <class T>
void TurnAbout(BasicMatrix<T>& matrix, const BasicVector<T>& axis, double radians) {
  matrix.TurnFromDirection(axis);
  TurnAboutZ(matrix, radians);
  matrix.TurnToDirection(axis);
}

// Turns +Z onto `direction`.
E3DMatrix FrameAround(const E3DVector& direction) {
  E3DMatrix frame;
  frame.TurnFromDirection(direction);
  return frame;
}

float RandomOffset(float half_width, ParticleRandom& random) {
  constexpr int32_t kHalfSteps = 0x4000;
  const double step = random.Below(int64_t{2} * kHalfSteps) - kHalfSteps;
  return static_cast<float>(step * half_width / kHalfSteps);
}

E3DVector RandomVelocity(const ParticleParam3D& param, ParticleRandom& random) {
  const double speed = random.Within(param.rGenVelocity, param.rGenVelocityRange);
  const double spread = random.Within(0, param.rGenAngleRange) * kDegree;
  const E3DVector on_cone(E3DRealVector(std::sin(spread) * speed, 0, std::cos(spread) * speed));

  E3DMatrix frame = FrameAround(param.vGenAngle);
  TurnAboutZ(frame, random.Within(0, kFullTurn));
  const auto boost = static_cast<float>(random.Within(1, param.rGenSpeedRange));
  return frame * on_cone + param.vGenSpeed * boost;
}

E3DVector RandomAxis(const ParticleParam3D& param, ParticleRandom& random) {
  E3DMatrix tilt;
  TurnAbout(tilt, param.vRevRevAxis, random.Within(0, param.rRevRevRange * kDegree));
  return tilt * param.vRevBaseAxis;
}

Particle3D::Wobble RandomWobble(const ParticleFlickness& param, const E3DVector& velocity,
                                ParticleRandom& random) {
  Particle3D::Wobble wobble;
  wobble.amplitude = random.Within(param.rAmplitude, param.rAmplitudeRange);
  wobble.period = random.Within(param.rFrequency, param.rFrequencyRange);
  const double side = random.Within(0, kFullTurn);
  const E3DVector across(E3DRealVector(std::cos(side), std::sin(side), 0));
  wobble.direction = FrameAround(velocity) * across;
  return wobble;
}

}  // namespace

Particle3D Particle3D::Emit(const ParticleParam3D& param, size_t image_count,
                            ParticleRandom& random) {
  Particle3D particle;
  particle.image = static_cast<uint32_t>(random.Below(static_cast<int64_t>(image_count)));
  particle.position.x = RandomOffset(param.vGenWidth.x, random);
  particle.position.y = RandomOffset(param.vGenWidth.y, random);
  particle.position.z = RandomOffset(param.vGenWidth.z, random);
  particle.shown = particle.position;
  particle.velocity = RandomVelocity(param, random);
  particle.axis = RandomAxis(param, random);
  particle.spin = random.Within(param.rRevSpeed, param.rRevSpeedRange);
  particle.zoom = random.Within(param.rZoom, param.rZoomRange);
  for (size_t index = 0; index < particle.wobbles.size(); ++index) {
    particle.wobbles[index] = RandomWobble(param.pfFlickness[index], particle.velocity, random);
  }
  return particle;
}

void Particle3D::Update(const ParticleParam3D& param, int32_t milliseconds) {
  const double seconds = milliseconds * 0.001;
  const auto step = static_cast<float>(seconds);
  age += static_cast<uint32_t>(milliseconds);
  animation_time +=
      static_cast<uint32_t>(int64_t{param.nAnimationSpeed} * milliseconds / kRealTime);

  if (param.rShrink != 0) velocity *= static_cast<float>(std::pow(1 - param.rShrink, seconds));
  fall += param.vGravity * step;
  position += velocity * step;
  position += fall;
  position += param.vStream * step;
  angle += seconds * spin;

  shown = position;
  for (const Wobble& wobble : wobbles) {
    if (wobble.amplitude == 0 || wobble.period == 0) continue;
    const double swing = std::sin(age * kTurnPerMillisecond / wobble.period) * wobble.amplitude;
    shown += wobble.direction * static_cast<float>(swing);
  }
}

bool Particle3D::Survive(const ParticleParam3D& param, uint32_t animation_length) {
  if (animation_length != 0) {
    if ((param.nFlags & kParticleLoops) == 0) return animation_time < animation_length;
    animation_time %= animation_length;
  }
  return age < param.nDuration;
}

Particle3D::Look Particle3D::GetLook(const ParticleParam3D& param, int32_t transparency) const {
  int64_t faded = transparency;
  double size = zoom;
  // Both fades run the zoom towards rFadeZoom, so it jumps back when a fade-in ends.
  const auto fade = [&](uint32_t distance, uint32_t elapsed, uint32_t length) {
    const auto veil = static_cast<int32_t>(distance * param.nFadeTransparency / length);
    faded = kInvisible - (((kInvisible - veil) * (kInvisible - transparency)) >> 8);
    size += (param.rFadeZoom - size) * elapsed / length;
  };

  const auto fade_out = static_cast<uint32_t>(param.nFadeout);
  if (age < param.nFadein) {
    fade(param.nFadein - age, age, param.nFadein);
  } else if (param.nFadeout > 0 && age > param.nDuration - fade_out) {
    const uint32_t elapsed = age - param.nDuration + fade_out;
    fade(elapsed, elapsed, fade_out);
  }

  E3DRealMatrix matrix(E3DRealVector(size, size, size));
  TurnAbout(matrix, E3DRealVector(axis), angle * kDegree);
  return {matrix, static_cast<uint32_t>(faded)};
}

}  // namespace pimora
