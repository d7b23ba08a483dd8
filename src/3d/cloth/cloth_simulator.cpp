/*
 * Keeps the cloth members in the order they were added and steps them in that order through the
 * same air and colliders. A seam leads from a later member to an earlier one, so its parent has
 * already moved when it is reached.
 */
#include "3d/cloth/cloth_simulator.h"

#include "3d/model/model_primitive.h"

namespace pimora {

ZAMError E3DClothSimulator::AddMember(const ClothMaterial& material, E3DPolygonModel& model,
                                      const ModelPrimitive& primitive, BoneWeights weights) {
  return Add(material, model, primitive, weights, {}, 0);
}

ZAMError E3DClothSimulator::AddStitchedMember(const ClothMaterial& material, E3DPolygonModel& model,
                                              const ModelPrimitive& primitive,
                                              float stitch_distance, BoneWeights weights) {
  return Add(material, model, primitive, weights, members_, stitch_distance);
}

ZAMError E3DClothSimulator::Add(const ClothMaterial& material, E3DPolygonModel& model,
                                const ModelPrimitive& primitive, BoneWeights weights,
                                E3DClothMember::Members earlier, float stitch_distance) {
  const auto* mesh = std::get_if<ModelMesh>(&primitive.shape);
  if (mesh == nullptr) return zamErrGeneral;
  auto member = E3DClothMember::Create(material, model, *mesh, weights, earlier, stitch_distance);
  if (!member) return zamErrGeneral;
  // `earlier` may be a view of this very list, so the list may grow only after Create() has read
  // it.
  members_.push_back(std::move(member));
  return zamErrSuccess;
}

void E3DClothSimulator::ResetMotion() {
  for (const auto& member : members_) member->ResetMotion();
  air_.RemovePuffs();
}

ZAMError E3DClothSimulator::StepSimulation(const E3DClothStepParameters& parameters) {
  // Written this way round so that a NaN is refused along with negative steps.
  if (!(parameters.time_step >= 0)) return zamErrGeneral;
  air_.BeginStep(parameters);
  for (const auto& member : members_) member->Step(parameters, air_, colliders_);
  air_.EndStep(parameters);
  return zamErrSuccess;
}

}  // namespace pimora
