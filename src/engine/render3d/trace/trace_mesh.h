// A mesh made ready for rays: its triangles, ordered so that neighbours in space are neighbours in
// the array, with a sphere around each and around each cluster of them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/math/vector.h"
#include "base/memory/stack_heap.h"
#include "engine/render3d/trace/trace_scene.h"

namespace pimora {

constexpr size_t kFacesPerCluster = 32;

struct TraceFace {
  E3DVector normal;  // Not of unit length.
  E3DVector b;
  E3DVector c;
  E3DVector b_to_a;  // The edges, as unit vectors.
  E3DVector c_to_a;
  E3DVector c_to_b;
  float cosine_at_b = 0;
  float cosine_at_c = 0;
  float tolerance = 0;  // Makes neighbours overlap a little, so that no ray slips between them.
  std::array<uint32_t, 3> corners = {};
  uint32_t number = 0;

  // A point of the plane is in the face when it is within the angles at both B and C.
  bool Covers(const E3DVector& point) const {
    const E3DVector from_b = point - b;
    const float least_at_b = GetVectorLength(from_b) * cosine_at_b - tolerance;
    if (DotVector(from_b, b_to_a) < least_at_b || -DotVector(from_b, c_to_b) < least_at_b) {
      return false;
    }
    const E3DVector from_c = point - c;
    const float least_at_c = GetVectorLength(from_c) * cosine_at_c - tolerance;
    return DotVector(from_c, c_to_a) >= least_at_c && DotVector(from_c, c_to_b) >= least_at_c;
  }
};

struct TraceMesh {
  std::span<const TraceFace> faces;
  std::span<const SphereLanes> face_spheres;
  std::span<const SphereLanes> cluster_spheres;
};

const TraceMesh& PrepareTraceMesh(ZAMStackHeap* heap, const OXN_PRIMITIVE& mesh);

// One list of a trace scene. Takes the meshes among `primitives`, and prepares those that are not.
SphereGroups BuildSphereGroups(ZAMStackHeap* heap, std::span<OXN_PRIMITIVE* const> primitives);

}  // namespace pimora
