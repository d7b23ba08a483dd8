// What a mesh looks like at the point where a ray has met it.
#pragma once

#include <optional>

#include "engine/render3d/color_pair.h"
#include "engine/render3d/trace/ray.h"

namespace pimora {

struct HitSurface {
  FaceId face;
  E3DVector position;
  E3DVector face_normal;  // On the side of `normal`.
  E3DVector normal;
  E3DColorPair colors;  // Unlit.
  Pixel texel = 0;      // Opaque unless the texture has alpha; clear where there is none.

  // Whether this is the back of a one-sided surface, for a ray that travels along `direction`.
  bool LetsPass(const E3DVector& direction) const;
};

HitSurface GetHitSurface(const RayHit& hit);

// The nearest bounce target within the ray's reach, or else the backdrop at any distance.
std::optional<HitSurface> FindSurface(const TraceScene& scene, Ray ray);

}  // namespace pimora
