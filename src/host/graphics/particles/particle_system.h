// A swarm of small pictures that are born, fly and die by one set of parameters.
//
// Particles are plain records, not sprites. They live in the coordinates of their sprite's parent,
// so moving the sprite moves only the place of birth. Equal seeds and steps give equal swarms.
#pragma once

#include <memory>
#include <vector>

#include "host/graphics/particles/particle_origins.h"
#include "sprite/core/sprite_param.h"

namespace pimora {

class OXN_DRAW_CONTEXT;
class PIXAnimation;

// One of the pictures that a particle may get at birth.
struct ParticleImage {
  std::shared_ptr<const PIXAnimation> animation = {};  // Null: its particles are not drawn.
  Point center = {};                                   // They turn and zoom about it.
};

class ParticleSystem {
 public:
  // No more are born while so many live.
  static constexpr size_t kMaxParticles = 1 << 20;

  explicit ParticleSystem(uint32_t seed) : random_(seed) {}

  ParticleParam param;
  int32_t rate = 0;  // Births in 100 seconds.
  std::vector<ParticleImage> images = {ParticleImage{}};
  ParticleOrigins origins;
  std::vector<Particle> particles;
  Rect box;  // Around the particles, as of the last step.

  void SetMask(ImageRef mask, const ParticleMaskParam& mask_param);

  // `source` is the place that origins count from.
  void CreateParticles(int64_t count, PointF source);
  void AdvanceTime(uint32_t milliseconds, PointF source);
  // Flags, colours and transparency come from `look`.
  void Draw(OXN_DRAW_CONTEXT& context, const SpriteParam& look) const;

 private:
  struct Fade {
    int64_t transparency;
    double zoom;
  };

  Particle MakeParticle(int32_t slot, PointF position);
  void MoveParticles(int32_t milliseconds);
  Rect MeasureBox() const;
  void RemoveDeadParticles();
  // Null when the particle has no picture.
  const ParticleImage* ImageOf(const Particle& particle) const;
  Fade FadeOf(const Particle& particle) const;

  ParticleRandom random_;
};

}  // namespace pimora
