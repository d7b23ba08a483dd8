/*
 * Prepares meshes for the ray search. PrepareTraceMesh() cuts the polygons into triangles, sorts
 * these into compact clusters and puts spheres around single triangles and clusters;
 * BuildSphereGroups() does this for each mesh that has no trace data yet and packs the meshes' own
 * spheres into groups. The sorting must come before the spheres, because a sphere finds its faces
 * by position in the array. All results lie in the given heap and are valid only as long as its
 * memory is.
 */
#include "engine/render3d/trace/trace_mesh.h"

#include <algorithm>

#include "engine/render3d/geometry/frame_memory.h"
#include "engine/render3d/primitive.h"

namespace pimora {
namespace {

constexpr float kToleranceForDistance = 0.0002F;
// Covers() accepts points slightly outside a triangle, but is asked only when the sphere is met. A
// tight sphere could cut that overlap off.
constexpr float kFaceSphereSlack = 1.06F;
constexpr float kClusterSphereSlack = 1.001F;

struct Bounds {
  E3DVector minimum;
  E3DVector maximum;

  explicit Bounds(const E3DVector& point) : minimum(point), maximum(point) {}
  void Include(const E3DVector& point) {
    minimum = {std::min(minimum.x, point.x), std::min(minimum.y, point.y),
               std::min(minimum.z, point.z)};
    maximum = {std::max(maximum.x, point.x), std::max(maximum.y, point.y),
               std::max(maximum.z, point.z)};
  }
};

size_t DivideUp(size_t count, size_t unit) { return (count + unit - 1) / unit; }

float SquaredDistance(const E3DVector& from, const E3DVector& to) {
  return DotVector(to - from, to - from);
}

// `index` counts over all groups; the caller picks the group and only the remainder is used here.
void SetSphere(SphereLanes& lanes, size_t index, const E3DVector& center, float radius) {
  const size_t lane = index % kSpheresPerGroup;
  lanes.x[lane] = center.x;
  lanes.y[lane] = center.y;
  lanes.z[lane] = center.z;
  lanes.radius[lane] = radius;
}

TraceFace MakeFace(std::span<const E3DVertex> positions, std::array<uint32_t, 3> corners,
                   uint32_t number) {
  const auto edge = [&](size_t from, size_t to) {
    return SquaredDistance(positions[corners[from]], positions[corners[to]]);
  };
  // The angles at the ends of a short edge would pin the far corner down badly.
  if (edge(1, 2) <= std::min(edge(0, 1), edge(2, 0)))
    corners = {corners[1], corners[2], corners[0]};

  // The corners were shifted in a circle, never swapped, so the normal keeps its side. If the edge
  // from 5 to 6 is the shortest, 4, 5, 6 becomes 5, 6, 4.
  const E3DVector& a = positions[corners[0]];
  TraceFace face = {
      .b = positions[corners[1]], .c = positions[corners[2]], .corners = corners, .number = number};
  face.b_to_a = NormalizeVector(a - face.b);
  face.c_to_a = NormalizeVector(a - face.c);
  face.c_to_b = NormalizeVector(face.b - face.c);
  // Made from unit vectors, so its length is the sine of the angle at A, whatever the size of the
  // triangle.
  face.normal = CrossVector(face.b_to_a, face.c_to_a);
  face.cosine_at_b = -DotVector(face.b_to_a, face.c_to_b);
  face.cosine_at_c = DotVector(face.c_to_b, face.c_to_a);

  const float cosine = std::max(face.cosine_at_b, face.cosine_at_c);
  // Rounding can lift the cosine above 1, and the root of a negative number would turn the
  // tolerance into NaN.
  const float sine = std::sqrt(std::max(1 - cosine * cosine, 0.0F));
  // Rounding errors grow with the coordinates, so the distance from the origin counts as well as
  // the size of the face.
  const float extent = std::max(GetVectorLength(a), 2 * GetVectorLength(face.b - face.c));
  // The narrower of the angles at B and C decides. From a sine of 1/8 the tolerance is full, at
  // 0.05 it is 0.4 of that. An extent of 100 gives at most 0.02.
  face.tolerance = kToleranceForDistance * extent * std::min(8 * sine, 1.0F);
  return face;
}

// Triangles without area, or with a corner that is not finite, are left out.
std::span<TraceFace> MakeFaces(ZAMStackHeap* heap, const OXN_PRIMITIVE& mesh) {
  // An upper limit: a polygon of five corners gives three triangles, all sharing its first corner,
  // and those dropped below leave the end of the array unused.
  size_t count = 0;
  ForEachFace(mesh.faces, mesh.positions.size(),
              [&](std::span<const uint32_t> corners) { count += corners.size() - 2; });
  const std::span<TraceFace> faces = AllocateArray<TraceFace>(heap, count);

  size_t used = 0;
  uint32_t number = 0;
  ForEachFace(mesh.faces, mesh.positions.size(), [&](std::span<const uint32_t> corners) {
    for (size_t i = 2; i < corners.size(); ++i) {
      const TraceFace face =
          MakeFace(mesh.positions, {corners[0], corners[i - 1], corners[i]}, number);
      // Fails for zero, infinity and NaN alike. As the length does not depend on size, tiny
      // triangles of a good shape stay.
      if (std::isnormal(DotVector(face.normal, face.normal))) faces[used++] = face;
    }
    // Counts polygons even if all their triangles were dropped, so that the numbers stay in step
    // with the list.
    ++number;
  });
  return faces.first(used);
}

// Halves the faces across their longest extent until each part is one cluster.
void GatherNeighbours(std::span<TraceFace> faces) {
  if (faces.size() <= kFacesPerCluster) return;
  // Corner B stands for the whole face here; the spheres later take in all three corners.
  Bounds bounds(faces[0].b);
  for (const TraceFace& face : faces) bounds.Include(face.b);
  const E3DVector size = bounds.maximum - bounds.minimum;
  float E3DVector::*axis = size.x >= size.y ? &E3DVector::x : &E3DVector::y;
  if (size.z > size.*axis) axis = &E3DVector::z;

  // Rounded to whole clusters, so that only the last one can be partly filled: 100 faces split
  // into 64 and 36, and the 36 into 32 and 4. Above one cluster neither part is ever empty, so the
  // recursion ends.
  const size_t half = DivideUp(faces.size(), kFacesPerCluster) / 2 * kFacesPerCluster;
  std::ranges::nth_element(faces, faces.subspan(half).begin(), {},
                           [axis](const TraceFace& face) { return face.b.*axis; });
  GatherNeighbours(faces.first(half));
  GatherNeighbours(faces.subspan(half));
}

// A sphere for each run of `run_length` faces.
std::span<SphereLanes> BoundFaces(ZAMStackHeap* heap, std::span<const E3DVertex> positions,
                                  std::span<const TraceFace> faces, size_t run_length,
                                  float slack) {
  // For 70 faces, runs of 32 give three spheres, the last around 6 faces.
  const size_t runs = DivideUp(faces.size(), run_length);
  const auto spheres = AllocateArray<SphereLanes>(heap, DivideUp(runs, kSpheresPerGroup));
  for (size_t run = 0; run < runs; ++run) {
    const auto members =
        faces.subspan(run * run_length, std::min(run_length, faces.size() - run * run_length));
    Bounds bounds(members[0].b);
    for (const TraceFace& face : members) {
      for (const uint32_t corner : face.corners) bounds.Include(positions[corner]);
    }
    // Half the diagonal of the box reaches its corners from the centre, so the sphere holds every
    // vertex of the run.
    SetSphere(spheres[run / kSpheresPerGroup], run, (bounds.minimum + bounds.maximum) * 0.5F,
              GetVectorLength(bounds.maximum - bounds.minimum) * 0.5F * slack);
  }
  return spheres;
}

}  // namespace

const TraceMesh& PrepareTraceMesh(ZAMStackHeap* heap, const OXN_PRIMITIVE& mesh) {
  const std::span<TraceFace> faces = MakeFaces(heap, mesh);
  GatherNeighbours(faces);
  return AllocateCopy(
      heap,
      TraceMesh{faces, BoundFaces(heap, mesh.positions, faces, 1, kFaceSphereSlack),
                BoundFaces(heap, mesh.positions, faces, kFacesPerCluster, kClusterSphereSlack)});
}

SphereGroups BuildSphereGroups(ZAMStackHeap* heap, std::span<OXN_PRIMITIVE* const> primitives) {
  const auto groups =
      AllocateArray<SphereGroup>(heap, DivideUp(primitives.size(), kSpheresPerGroup));
  size_t count = 0;
  for (OXN_PRIMITIVE* mesh : primitives) {
    if (mesh == nullptr || !mesh->IsMesh()) continue;
    // A mesh that is in several lists is prepared once. The trace data holds copies of positions,
    // so it does not follow vertices moved afterwards.
    if (mesh->trace == nullptr) mesh->trace = &PrepareTraceMesh(heap, *mesh);
    // `count` passes over nulls and primitives that are not meshes, so lanes fill without gaps, as
    // CollectSphereGroups() expects. Five meshes among eight primitives take two groups of four,
    // with one lane used in the second.
    SphereGroup& group = groups[count / kSpheresPerGroup];
    SetSphere(group.spheres, count, mesh->center, mesh->radius);
    group.meshes[count++ % kSpheresPerGroup] = mesh;
  }
  return groups.first(DivideUp(count, kSpheresPerGroup));
}

}  // namespace pimora
