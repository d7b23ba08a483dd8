/*
 * Searches sphere groups for the hits of one ray. HitSearch goes from mesh spheres to cluster
 * spheres to face spheres with the same test, and only faces whose sphere is met are intersected
 * exactly. Insert() keeps the hits sorted and shortens the ray once the room is full, so later
 * spheres and faces are rejected sooner. The meshes must have been prepared by
 * BuildSphereGroups(), as their trace data is used without a check.
 */
#include "engine/render3d/trace/ray.h"

#include "engine/render3d/primitive.h"
#include "engine/render3d/trace/trace_mesh.h"

namespace pimora {
namespace {

// The search for one ray. Once the room is full its reach shrinks with every hit.
class HitSearch {
 public:
  HitSearch(const Ray& ray, std::span<RayHit> room) : ray_(ray), room_(room) {}

  std::span<RayHit> Run(SphereGroups groups) {
    for (const SphereGroup& group : groups) {
      ForEachSphereMet(group.spheres, [&](size_t lane) {
        if (group.meshes[lane] != ray_.skipped) TraceMeshFaces(*group.meshes[lane]);
      });
    }
    return room_.first(count_);
  }

 private:
  // The first loop has no branches, so that it compiles to one vector operation for each step.
  template <class Visitor>
  void ForEachSphereMet(const SphereLanes& spheres, Visitor visit) const {
    const Ray& ray = ray_;
    std::array<int32_t, kSpheresPerGroup> met;
    for (size_t i = 0; i < kSpheresPerGroup; ++i) {
      const E3DVector offset = E3DVector(spheres.x[i], spheres.y[i], spheres.z[i]) - ray.origin;
      const float along = DotVector(offset, ray.direction);
      const E3DVector aside = offset - ray.direction * along;
      const float radius = spheres.radius[i];
      // The signed square makes a radius of zero or less fail even when the ray runs through the
      // centre. Visitors use the lane as an index unchecked, so unused lanes must fail here. The
      // radius also widens the reach at both ends: with a nearest of 0 and a radius of 2, a centre
      // 1 behind the origin still counts.
      met[i] = int32_t{DotVector(aside, aside) < radius * std::fabs(radius)} &
               int32_t{along > ray.nearest - radius} & int32_t{along < ray.farthest + radius};
    }
    if (met == decltype(met){}) return;
    // A visit may shorten the ray after the lanes were marked. That costs a needless visit at
    // most, since IntersectFace() compares with the current reach.
    for (size_t i = 0; i < kSpheresPerGroup; ++i) {
      if (met[i] != 0) visit(i);
    }
  }

  void TraceMeshFaces(const OXN_PRIMITIVE& mesh) {
    const std::span<const SphereLanes> clusters = mesh.trace->cluster_spheres;
    for (size_t i = 0; i < clusters.size(); ++i) {
      ForEachSphereMet(clusters[i],
                       [&](size_t lane) { IntersectFaces(mesh, i * kSpheresPerGroup + lane); });
    }
  }

  void IntersectFaces(const OXN_PRIMITIVE& mesh, size_t cluster) {
    const TraceMesh& trace = *mesh.trace;
    const size_t first = cluster * kFacesPerCluster;
    const size_t end = std::min(first + kFacesPerCluster, trace.faces.size());
    // Steps through whole groups of face spheres, which works because the cluster size is a
    // multiple of the group size.
    for (size_t i = first; i < end; i += kSpheresPerGroup) {
      ForEachSphereMet(trace.face_spheres[i / kSpheresPerGroup],
                       [&](size_t lane) { IntersectFace(mesh, trace.faces[i + lane]); });
    }
  }

  void IntersectFace(const OXN_PRIMITIVE& mesh, const TraceFace& face) {
    // The length of the normal cancels out. A ray parallel to the plane divides by zero, and the
    // infinity or NaN fails the comparisons below.
    const float distance =
        DotVector(face.normal, face.b - ray_.origin) / DotVector(face.normal, ray_.direction);
    const bool in_reach = distance >= ray_.nearest && distance < ray_.farthest;
    // The number is that of the polygon, so all triangles cut from the start polygon are left out,
    // not just the one that was hit.
    if (!in_reach || FaceId{&mesh, face.number} == ray_.start) return;
    const E3DVector position = ray_.origin + ray_.direction * distance;
    if (face.Covers(position)) Insert({distance, position, &mesh, &face});
  }

  void Insert(const RayHit& hit) {
    // In a full room the last hit is overwritten. With hits at 3 and 7 in a room for two, one at 5
    // replaces the 7 and the reach drops to 5. An empty room would make `place` wrap around.
    count_ = std::min(count_ + 1, room_.size());
    size_t place = count_ - 1;
    for (; place > 0 && room_[place - 1].distance > hit.distance; --place) {
      room_[place] = room_[place - 1];
    }
    room_[place] = hit;
    if (count_ == room_.size()) ray_.farthest = room_.back().distance;
  }

  Ray ray_;
  std::span<RayHit> room_;
  size_t count_ = 0;
};

}  // namespace

std::span<RayHit> TraceSphereGroups(SphereGroups groups, const Ray& ray, std::span<RayHit> room) {
  return HitSearch(ray, room).Run(groups);
}

std::optional<RayHit> TraceNearest(SphereGroups groups, const Ray& ray) {
  RayHit hit;
  if (TraceSphereGroups(groups, ray, {&hit, 1}).empty()) return std::nullopt;
  return hit;
}

void CollectSphereGroups(std::vector<SphereGroup>& near, SphereGroups groups,
                         const E3DVector& center, float radius) {
  near.clear();
  for (const SphereGroup& group : groups) {
    const SphereLanes& spheres = group.spheres;
    // BuildSphereGroups() fills lanes from the front, so the first null mesh ends the group. One
    // sphere that overlaps brings in the whole group, once.
    for (size_t i = 0; i < kSpheresPerGroup && group.meshes[i] != nullptr; ++i) {
      const E3DVector offset = E3DVector(spheres.x[i], spheres.y[i], spheres.z[i]) - center;
      if (GetVectorLength(offset) < spheres.radius[i] + radius) {
        near.push_back(group);
        break;
      }
    }
  }
}

}  // namespace pimora
