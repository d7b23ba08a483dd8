// Lighting that casts rays into the trace scene for shadows, reflection and refraction, and lights
// what they meet in the same way. It allocates nothing and changes nothing but the pairs.
#pragma once

#include <optional>

#include "engine/render3d/lighting/direct_lighting.h"
#include "engine/render3d/trace/ray.h"

namespace pimora {

struct ChannelPair;
struct HitSurface;
struct LitPoint;

// The face on which the points to be lit lie, and where they are seen from.
struct TraceBlock {
  E3DVector eye;
  E3DVector face_normal;
  FaceId face;
};

class TracedLighting {
 public:
  // The scene may be a part of the context's.
  TracedLighting(const OXN_RENDER_CONTEXT& context, const TraceScene& scene)
      : context_(context), parameters_(context.GetTraceParameters()), scene_(scene) {}

  // `texels` is empty or runs beside the points. `depth` is the number of rays that may follow one
  // another from here.
  void LightPointsTable(const E3DSurfaceAttribute& surface, const PointsToLight& points,
                        std::span<const Pixel> texels, const TraceBlock& block, int depth) const;

  // The lit pair of the place where a ray from `eye` has ended.
  E3DColorPair LightHit(const HitSurface& hit, const E3DVector& eye, int depth) const;

 private:
  void AddRefraction(ChannelPair& pair, const E3DSurfaceAttribute& surface, const LitPoint& point,
                     const TraceBlock& block, int depth) const;
  void AddReflection(ChannelPair& pair, const E3DSurfaceAttribute& surface, const LitPoint& point,
                     const TraceBlock& block, int depth) const;
  std::optional<E3DColorPair> Bounce(const LitPoint& point, const E3DVector& direction, FaceId from,
                                     int depth) const;

  const OXN_RENDER_CONTEXT& context_;
  const TraceParameters& parameters_;
  TraceScene scene_;
};

}  // namespace pimora
