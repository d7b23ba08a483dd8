// Moves the free vertices of meshes like hanging cloth. Each step reads the skinned shape from the
// model's source arrays and writes the cloth over it, so it belongs after TransformBones().
//
// The simulator borrows models, materials and colliders, and reads them at every step.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "3d/cloth/cloth_air.h"
#include "3d/cloth/cloth_member.h"
#include "base/error.h"

namespace pimora {

struct ModelPrimitive;

class E3DClothSimulator {
 public:
  // The weights count from the mesh's first vertex. Fails unless the primitive is a mesh with a
  // fully weighted vertex.
  ZAMError AddMember(const ClothMaterial& material, E3DPolygonModel& model,
                     const ModelPrimitive& primitive, BoneWeights weights);
  // Vertices near those of earlier members are sewn to them, and hold the mesh up as well.
  ZAMError AddStitchedMember(const ClothMaterial& material, E3DPolygonModel& model,
                             const ModelPrimitive& primitive, float stitch_distance,
                             BoneWeights weights);
  void ClearMembers() { members_.clear(); }
  E3DClothMember::Members GetMembers() const { return members_; }

  void SetColliders(std::span<const E3DClothCollider> colliders) { colliders_ = colliders; }
  void ResetMotion();

  // Fails for a negative time step.
  ZAMError StepSimulation(const E3DClothStepParameters& parameters);

 private:
  ZAMError Add(const ClothMaterial& material, E3DPolygonModel& model,
               const ModelPrimitive& primitive, BoneWeights weights,
               E3DClothMember::Members earlier, float stitch_distance);

  std::span<const E3DClothCollider> colliders_;
  std::vector<std::unique_ptr<E3DClothMember>> members_;
  ClothAir air_;
};

inline std::unique_ptr<E3DClothSimulator> CreateClothSimulator() {
  return std::make_unique<E3DClothSimulator>();
}

}  // namespace pimora
