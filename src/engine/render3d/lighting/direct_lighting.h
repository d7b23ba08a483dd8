// Lighting without rays: the only shadows are those of shadow maps, and the only reflections those
// of environment maps.
#pragma once

#include <span>

#include "engine/render3d/render_context.h"

namespace pimora {

// Vertices or pixels. The arrays run side by side, and the pairs are lit in place.
struct PointsToLight {
  std::span<const E3DVertex> normals;
  std::span<const E3DVertex> positions;
  std::span<E3DColorPair> pairs;
};

// `face_normal` is that of the face on which all the points lie, or null.
void LightPoints(const OXN_RENDER_CONTEXT& context, const E3DSurfaceAttribute& surface,
                 const PointsToLight& points, const E3DVector* face_normal);

}  // namespace pimora
