// One mesh as cloth. Its vertices form a forest: roots are held by the bones, and every other
// vertex hangs from a parent, which comes before it in the list and so moves before it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "3d/bone/bone_weights.h"
#include "3d/cloth/cloth_parameters.h"

namespace pimora {

class ClothAir;
class E3DClothMember;
class E3DPolygonModel;
struct ModelMesh;

// Below this an offset has no direction.
constexpr float kLeastClothOffset = 0.00001F;

struct E3DClothVertex {
  // The other corners of a face, in the order that makes it face the way of the normal.
  struct CornerPair {
    uint32_t first;
    uint32_t second;
  };
  struct Neighbor {
    uint32_t index;
    float rest_distance;
  };

  E3DVector velocity;
  E3DVector position;
  E3DVector normal;
  E3DVector rest_offset;  // From the parent.
  E3DVector rest_normal;
  const E3DClothVertex* parent = nullptr;  // In another member where two are stitched together.
  const E3DClothMember* member = nullptr;
  uint32_t index = 0;  // In the mesh.
  float freedom = 0;   // 0 is bound to the bones and 1 is fully simulated.
  // Only faces whose other corners come earlier, and so have moved by the time they are read.
  std::vector<CornerPair> faces;
  std::vector<Neighbor> neighbors;

  // The mean of its faces' normals, were it at `place`.
  E3DVector FaceNormal(const E3DVector& place, std::span<const E3DVertex> positions) const;
};

class E3DClothMember {
 public:
  using Members = std::span<const std::unique_ptr<E3DClothMember>>;

  // Takes the mesh's present shape for its rest shape. Vertices nearer than `stitch_distance` to
  // one of the `earlier` members hang from that. Null when nothing holds the mesh up.
  static std::unique_ptr<E3DClothMember> Create(const ClothMaterial& material,
                                                E3DPolygonModel& model, const ModelMesh& mesh,
                                                BoneWeights weights, Members earlier,
                                                float stitch_distance);

  void Step(const E3DClothStepParameters& parameters, ClothAir& air,
            std::span<const E3DClothCollider> colliders);
  void ResetMotion();

  std::span<const E3DClothVertex> GetVertices() const { return vertices_; }

 private:
  class Builder;
  class Stepper;

  // The mesh's part of the model's source arrays, looked up anew because those may move.
  struct MeshArrays {
    std::span<E3DVertex> positions;
    std::span<E3DVertex> normals;
  };

  E3DClothMember(const ClothMaterial& material, E3DPolygonModel& model, const ModelMesh& mesh);
  // Empty once the model has shrunk under the mesh.
  MeshArrays GetMeshArrays();

  const ClothMaterial& material_;
  E3DPolygonModel& model_;
  size_t first_vertex_;
  size_t first_normal_;
  size_t vertex_count_;
  std::vector<E3DVertex> own_normals_;    // For a mesh that has none.
  std::vector<E3DClothVertex> vertices_;  // Never reallocated: children point into it.
};

}  // namespace pimora
