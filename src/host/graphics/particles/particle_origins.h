// Where particles are born, relative to their sprite: anywhere in a rectangle, or where a mask
// image is bright (grey) or solid (with alpha).
#pragma once

#include <optional>
#include <vector>

#include "host/graphics/particles/particle_param.h"
#include "host/graphics/particles/particle_random.h"
#include "image/image_buffer.h"
#include "sprite/core/draw_geometry.h"

namespace pimora {

constexpr uint32_t kMaskInverted = 0x1;
constexpr uint32_t kMaskPrecomputed = 0x2;  // Choose `point_count` origins once, and reuse them.
constexpr uint32_t kMaskScanned = 0x4;      // The same, on the edge that faces against `direction`.

struct ParticleMaskParam {
  Point offset = {};
  Size scale = {kFixedOne, kFixedOne};
  Size sample = {kFixedOne, kFixedOne};  // The spacing of the points that may be tried.
  uint32_t flags = 0;
  int32_t point_count = 0;
  PointF direction = {1, 0};
};

class ParticleOrigins {
 public:
  ImageRef mask;  // May be null.
  ParticleMaskParam mask_param;

  // After a change of the mask or its parameters.
  void RebuildPoints(const ParticleParam& param, ParticleRandom& random);
  // None when the mask offered no place this time.
  std::optional<PointF> Next(const ParticleParam& param, ParticleRandom& random) const;

 private:
  std::optional<PointF> Generate(const ParticleParam& param, ParticleRandom& random) const;
  std::optional<PointF> ScanMask(ParticleRandom& random) const;
  std::optional<PointF> SampleMask(ParticleRandom& random) const;
  int32_t MaskValueAt(Point point) const;

  std::vector<PointF> points_;
};

}  // namespace pimora
