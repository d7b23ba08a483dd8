// Finds where a ray meets meshes. It narrows down through three sizes of bounding sphere, four at a
// time: one for each mesh, for each cluster of neighbouring faces, and for each face.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/math/vector.h"
#include "engine/render3d/trace/trace_scene.h"

namespace pimora {

struct TraceFace;

constexpr float kEndless = 0x1p127F;

struct FaceId {
  const OXN_PRIMITIVE* mesh = nullptr;
  uint32_t number = 0;  // In the order of the mesh's face list.

  friend bool operator==(FaceId, FaceId) = default;
};

struct Ray {
  E3DVector origin;
  E3DVector direction;  // Of unit length.
  float nearest = 0;
  float farthest = kEndless;
  FaceId start = {};                       // Never hit...
  const OXN_PRIMITIVE* skipped = nullptr;  // ...nor is any face of this.
};

struct RayHit {
  float distance = 0;
  E3DVector position;
  const OXN_PRIMITIVE* mesh = nullptr;
  const TraceFace* face = nullptr;
};

// The nearest hits that fit into `room`, which must not be empty, in order of distance.
std::span<RayHit> TraceSphereGroups(SphereGroups groups, const Ray& ray, std::span<RayHit> room);
std::optional<RayHit> TraceNearest(SphereGroups groups, const Ray& ray);

// Replaces `near` by the groups that have a sphere which reaches into the given one.
void CollectSphereGroups(std::vector<SphereGroup>& near, SphereGroups groups,
                         const E3DVector& center, float radius);

}  // namespace pimora
