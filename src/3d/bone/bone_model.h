// A model whose source arrays are deformed by bones and cloth before a joint places it. The
// undeformed shape is kept as the bind pose. A frame goes
//
//   pose the bones        by hand, or with an E3DPoseAnimation
//   TransformBones()      starts from the bind pose, so nothing builds up
//   UpdateClothMorphs() and StepClothMorphs(), if there is cloth
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "3d/bone/pose.h"
#include "3d/model/named_table.h"
#include "3d/model/polygon_model.h"

namespace pimora {

struct E3DClothCollider;
struct E3DClothStepParameters;

class E3DBonePolygonModel : public E3DPolygonModel {
  ZAM_CLASS(E3DBonePolygonModel, E3DPolygonModel);

  class E3DBoneJoint;           // bone/bone_joint.h
  class E3DPoseAnimation;       // bone/pose_animation.h
  class E3DClothMorph;          // cloth/cloth_morph.h
  class E3DClothMorphModelSet;  // cloth/cloth_morph.h

  E3DBonePolygonModel();
  ~E3DBonePolygonModel() override;

  ZAMError ReadModelFile(ZAMFileObject& file) override;
  // Goes back to the bind pose, and writes that.
  ZAMError SaveModelFile(ZAMFileObject& file);

  void DeleteContents() override;
  void SetVertexCount(size_t count) override;
  void SetNormalCount(size_t count) override;

  // --- Bones ---

  // The roots.
  std::span<const std::unique_ptr<E3DBoneJoint>> GetBones() const { return bones_; }
  E3DBoneJoint& AddBone(std::unique_ptr<E3DBoneJoint> bone);
  // The first of that name, depth first; null when there is none.
  E3DBoneJoint* FindBone(std::u16string_view name) const;
  virtual void TransformBones();

  // --- Cloth. Bind again after primitives or bones have changed. ---

  E3DClothMorphModelSet& GetClothMorphs() { return *cloth_morphs_; }
  E3DClothMorph* FindClothMorph(std::u16string_view name, size_t* index = nullptr) const;
  ZAMError BindClothMorphs();
  void UpdateClothMorphs(std::span<const E3DClothCollider> colliders);
  void StepClothMorphs(const E3DClothStepParameters& parameters);

  // --- Poses. They are the owner's to fill in; files do not hold them. ---

  NamedTable<E3DPose>& GetPoses() { return poses_; }
  NamedTable<std::unique_ptr<E3DPoseAnimation>>& GetPoseAnimations() { return pose_animations_; }
  const E3DPose* FindPose(std::u16string_view name, size_t* index = nullptr) const {
    return poses_.Find(name, index);
  }
  E3DPoseAnimation* FindPoseAnimation(std::u16string_view name, size_t* index = nullptr) const;

 protected:
  ZAMError ReadExtraRecord(UXCFile& container, const UXCRecordId& id) override;
  ZAMError WriteExtraRecords(UXCFile& container) const override;
  std::span<E3DVertex> RestVertices() override { return bind_vertices_; }
  std::span<E3DVertex> RestNormals() override { return bind_normals_; }

 private:
  ZAMError ReadBones(UXCFile& container);
  ZAMError WriteBones(UXCFile& container) const;
  void RestoreBindPose();

  std::vector<std::unique_ptr<E3DBoneJoint>> bones_;
  std::unique_ptr<E3DClothMorphModelSet> cloth_morphs_;
  NamedTable<E3DPose> poses_;
  NamedTable<std::unique_ptr<E3DPoseAnimation>> pose_animations_;
  std::vector<E3DVertex> bind_vertices_;
  std::vector<E3DVertex> bind_normals_;
};

}  // namespace pimora
