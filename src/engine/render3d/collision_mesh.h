// The surface of a model part as triangles that points and segments can be tested against. Cloth
// uses it to stay outside a body. Queries only read, so threads may share a mesh that is built.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/math/vector.h"
#include "engine/render3d/primitive_input.h"

namespace pimora {

struct CollisionContact {
  E3DVector point;
  E3DVector normal;     // Of unit length.
  E3DVector reflected;  // The query's vector or segment, mirrored in the triangle.
};

class OXN_COLLISION_MESH {
 public:
  // Takes the first three corners of each polygon and face, facing the way of the first corner's
  // normal where there is one. Other primitives and triangles without area are left out.
  void Build(std::span<const PrimitiveInput> parts);
  size_t count() const { return triangles_.size(); }

  // Whether the point is less than `margin` in front of every triangle's plane.
  bool IsInside(const E3DVector& point, float margin) const;

  // The foot of the point on the nearest triangle that is closer than `max_distance`.
  std::optional<CollisionContact> FindNearestContact(const E3DVector& point, float max_distance,
                                                     const E3DVector& vector = {}) const;

  // The first crossing on the way from `start` to `end`. The margin widens the triangles.
  std::optional<CollisionContact> FindSegmentHit(const E3DVector& start, const E3DVector& end,
                                                 float margin) const;

 private:
  struct Triangle {
    E3DVector a;
    E3DVector b;
    E3DVector c;
    E3DVector normal;
    E3DVector b_to_a;  // The edges, as unit vectors.
    E3DVector b_to_c;
    E3DVector c_to_a;
    float cosine_at_b = 0;
    float cosine_at_c = 0;

    bool Covers(const E3DVector& point, float margin) const;
  };

  void AddPolygon(const PolygonInput& polygon);
  void AddMesh(const MeshInput& mesh);
  void AddTriangle(const E3DVector& a, const E3DVector& b, const E3DVector& c,
                   const E3DVector& outward);

  std::vector<Triangle> triangles_;
};

std::unique_ptr<OXN_COLLISION_MESH> CreateCollisionMesh();

}  // namespace pimora
