/*
 * Flattens polygons and meshes into a list of triangles and answers each query with one pass over
 * that list. Whatever Build() is given ends in AddTriangle(), which works out the normal, edge
 * directions and corner cosines once, so that queries need no roots for them. The two contact
 * queries first find a point on a triangle's plane, then ask Covers() whether it lies on the
 * triangle, and tighten their bound with each hit so that the nearest one wins.
 */
#include "engine/render3d/collision_mesh.h"

#include <algorithm>
#include <bit>

namespace pimora {
namespace {

// A little more than the whole segment, so that one which ends on a face still hits it.
constexpr auto kSegmentReach = std::bit_cast<float>(0x3F8003FFU);
// A positive value just under 2^-124, so little more than exact zero counts as parallel.
constexpr auto kParallelLimit = std::bit_cast<float>(0x017FFFFFU);

// Needs a unit normal, but either side will do: (1, -1, 0) against (0, 1, 0) or (0, -1, 0) gives
// (1, 1, 0).
E3DVector Reflect(const E3DVector& vector, const E3DVector& normal) {
  return vector - normal * (2 * DotVector(vector, normal));
}

// An offset lies between two edges when it is no further from either than they are from each other.
bool IsWithinCorner(const E3DVector& offset, const E3DVector& first_edge,
                    const E3DVector& second_edge, float cosine, float margin) {
  const float length = GetVectorLength(offset);
  // Guards the divisions by the length below.
  if (length == 0) return false;
  // Multiplied through by the length, the test reads dot >= cosine * length - margin, so the
  // margin is a distance and matters less the further the point is from the corner.
  const float least = cosine - margin / length;
  return DotVector(first_edge, offset) / length >= least &&
         DotVector(second_edge, offset) / length >= least;
}

}  // namespace

std::unique_ptr<OXN_COLLISION_MESH> CreateCollisionMesh() {
  return std::make_unique<OXN_COLLISION_MESH>();
}

// The corners at b and c together bound the triangle, so a needs no test. The point must already
// lie in the triangle's plane, since only angles are compared.
bool OXN_COLLISION_MESH::Triangle::Covers(const E3DVector& point, float margin) const {
  return IsWithinCorner(point - b, b_to_a, b_to_c, cosine_at_b, margin) &&
         IsWithinCorner(point - c, c_to_a, -b_to_c, cosine_at_c, margin);
}

void OXN_COLLISION_MESH::Build(std::span<const PrimitiveInput> parts) {
  triangles_.clear();
  for (const PrimitiveInput& part : parts) {
    if (const auto* polygon = std::get_if<PolygonInput>(&part)) AddPolygon(*polygon);
    if (const auto* mesh = std::get_if<MeshInput>(&part)) AddMesh(*mesh);
  }
}

void OXN_COLLISION_MESH::AddPolygon(const PolygonInput& polygon) {
  if (polygon.corners.size() < 3) return;
  const auto corners = polygon.corners.first<3>();
  const auto positions = polygon.positions;
  const auto exists = [&](const PolygonCorner& corner) { return corner.vertex < positions.size(); };
  if (!std::ranges::all_of(corners, exists)) return;

  // A normal index that is out of range costs the polygon its orientation, not its place in the
  // mesh.
  const bool has_normal =
      (polygon.contents & kPrimitiveNormals) != 0 && corners[0].normal < polygon.normals.size();
  AddTriangle(positions[corners[0].vertex], positions[corners[1].vertex],
              positions[corners[2].vertex],
              has_normal ? polygon.normals[corners[0].normal] : E3DVertex());
}

void OXN_COLLISION_MESH::AddMesh(const MeshInput& mesh) {
  // All or nothing: with a normal for each position, an index that is valid for the positions is
  // valid for the normals too.
  const bool has_normals =
      (mesh.contents & kPrimitiveNormals) != 0 && mesh.normals.size() >= mesh.positions.size();
  ForEachFace(mesh.faces, mesh.positions.size(), [&](std::span<const uint32_t> corners) {
    AddTriangle(mesh.positions[corners[0]], mesh.positions[corners[1]], mesh.positions[corners[2]],
                has_normals ? mesh.normals[corners[0]] : E3DVertex());
  });
}

void OXN_COLLISION_MESH::AddTriangle(const E3DVector& a, const E3DVector& b, const E3DVector& c,
                                     const E3DVector& outward) {
  E3DVector normal = CrossVector(b - a, c - a);
  // The squared length of the cross product is zero for corners in a line. Denormal, infinite and
  // NaN results are turned away as well, before anything is normalized.
  if (!std::isnormal(DotVector(normal, normal))) return;
  // A dot product of 0, as from a zero vector, leaves the side that the winding gives.
  if (DotVector(normal, outward) < 0) normal = -normal;

  const E3DVector b_to_a = NormalizeVector(a - b);
  const E3DVector b_to_c = NormalizeVector(c - b);
  const E3DVector c_to_a = NormalizeVector(a - c);
  // The last cosine is negated because b_to_c runs towards c, while the angle there lies between
  // the edges that leave it.
  triangles_.push_back({a, b, c, NormalizeVector(normal), b_to_a, b_to_c, c_to_a,
                        DotVector(b_to_a, b_to_c), -DotVector(b_to_c, c_to_a)});
}

// Tests planes and not triangles, so it describes the inside of a convex shape only. A mesh
// without triangles contains every point.
bool OXN_COLLISION_MESH::IsInside(const E3DVector& point, float margin) const {
  return std::ranges::all_of(triangles_, [&](const Triangle& triangle) {
    return DotVector(point - triangle.a, triangle.normal) < margin;
  });
}

std::optional<CollisionContact> OXN_COLLISION_MESH::FindNearestContact(
    const E3DVector& point, float max_distance, const E3DVector& vector) const {
  std::optional<CollisionContact> contact;
  float nearest = max_distance;
  for (const Triangle& triangle : triangles_) {
    const float height = DotVector(point - triangle.a, triangle.normal);
    if (std::fabs(height) >= nearest) continue;
    const E3DVector foot = point - triangle.normal * height;
    // The margin is the best distance so far, so a foot slightly off the triangle can still count,
    // and the tolerance shrinks with each closer contact.
    if (!triangle.Covers(foot, nearest)) continue;
    nearest = std::fabs(height);
    contact = {foot, triangle.normal, Reflect(vector, triangle.normal)};
  }
  return contact;
}

std::optional<CollisionContact> OXN_COLLISION_MESH::FindSegmentHit(const E3DVector& start,
                                                                   const E3DVector& end,
                                                                   float margin) const {
  std::optional<CollisionContact> contact;
  const E3DVector direction = end - start;
  float nearest = kSegmentReach;
  for (const Triangle& triangle : triangles_) {
    const float approach = DotVector(direction, triangle.normal);
    if (std::fabs(approach) <= kParallelLimit) continue;
    // The crossing as a fraction of the segment. From 3 in front of the plane to 1 behind it, this
    // is -3 / -4 = 0.75. Both signs flip together, so faces are hit from either side.
    const float share = DotVector(triangle.a - start, triangle.normal) / approach;
    if (share < 0 || share >= nearest) continue;
    const E3DVector point = start + direction * share;
    if (!triangle.Covers(point, margin)) continue;
    nearest = share;
    contact = {point, triangle.normal, Reflect(direction, triangle.normal)};
  }
  return contact;
}

}  // namespace pimora
