// What polygons and the faces of meshes have in common: a plane, a texture frame, and the cut at
// the near plane.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <span>

#include "engine/render3d/render_context.h"

namespace pimora {

using Triangle = std::array<E3DVector, 3>;

// None for a triangle without area, and for one that the line of sight meets at an angle whose
// sine is below `least_sine`.
std::optional<E3DPlane> PlaneThrough(const Triangle& corners, float least_sine);

// Turns the plane the way of a vertex normal, and says whether the eye then sees its front.
inline bool OrientPlane(E3DPlane& plane, const E3DVector& vertex_normal) {
  if (DotVector(plane.normal, vertex_normal) < 0) plane = {-plane.normal, -plane.distance};
  return plane.distance >= 0;
}

// The frame that puts each corner on its texel times `scale`. Not finite when there is none.
TextureFrame SolveTextureFrame(const Triangle& corners, const std::array<PointF, 3>& texels,
                               double scale, KernelFamily family);

struct FaceVertex {
  E3DVector position;
  E3DVector normal;
  E3DColorPair colors;
};

// Keeps the part with z >= near_z in `room`, which must hold twice the face. Colours are
// interpolated with a weight of `weight_bits`.
std::span<FaceVertex> ClipToNearPlane(std::span<const FaceVertex> face, float near_z,
                                      int weight_bits, std::span<FaceVertex> room);

// A bounding box on the screen.
struct ScreenExtent {
  static constexpr float kFar = std::numeric_limits<float>::infinity();

  PointF minimum = {kFar, kFar};
  PointF maximum = {-kFar, -kFar};

  void Include(PointF point) {
    minimum = {std::min(minimum.x, point.x), std::min(minimum.y, point.y)};
    maximum = {std::max(maximum.x, point.x), std::max(maximum.y, point.y)};
  }
  void Include(std::span<const PointF> points) {
    for (const PointF point : points) Include(point);
  }
  // The part of a mesh's box that lies beyond the near plane.
  void IncludeMesh(const OXN_PRIMITIVE& mesh, const RenderView& view, float near_z);
  bool Misses(const Rect& clip) const;
};

// By its box alone, so a mesh that passes may still show nothing.
bool IsMeshInView(const OXN_PRIMITIVE& mesh, const OXN_RENDER_CONTEXT& context);

}  // namespace pimora
