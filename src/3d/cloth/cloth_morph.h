// A garment: some of a model's primitives as cloth, pinned by the bone that has the morph's name,
// and others as the body that the cloth must stay outside of.
//
// A morph is stored with its model as a description. Bind() takes the model's present shape and
// weights and makes a simulator, which borrows the model and the bone until Unbind().
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "3d/bone/bone_model.h"
#include "3d/cloth/cloth_simulator.h"
#include "engine/render3d/collision_mesh.h"

namespace pimora {

class BinaryReader;
class BinaryWriter;

// Kinds of member. Any further number also means stitched cloth.
constexpr uint32_t kClothAttachment = 0;  // A collider that follows its primitive.
constexpr uint32_t kClothPinned = 1;
constexpr uint32_t kClothStitched = 2;

class E3DBonePolygonModel::E3DClothMorph : public ZAMObject {
  ZAM_CLASS(E3DBonePolygonModel::E3DClothMorph, ZAMObject);

  struct Member {
    uint32_t kind = kClothPinned;
    uint32_t primitive_index = 0;
    uint32_t reserved1 = 0;
    float distance = 0;  // An attachment's margin, or how far stitches reach.
    uint32_t reserved2 = 0;
    ClothMaterial material = {};
  };

  E3DClothMorph() = default;
  E3DClothMorph(std::u16string_view name, std::vector<Member> members)
      : name_(name), members_(std::move(members)) {}

  const std::u16string& GetName() const { return name_; }
  std::span<const Member> GetMembers() const { return members_; }
  void ClearMorph();

  ZAMError ReadMorph(BinaryReader& in);
  ZAMError WriteMorph(BinaryWriter& out) const;

  // Fails when there is no such bone. Members that can be neither cloth nor collider are skipped.
  ZAMError Bind(E3DBonePolygonModel& model);
  void Unbind();
  // Both are null while it is unbound.
  const E3DBoneJoint* GetBone() const { return bone_; }
  E3DClothSimulator* GetSimulator() const { return simulator_.get(); }

  // Brings the attachments up to the model's present shape.
  void RefreshAttachments();

  // These fail while it is unbound. The colliders are tried after the attachments, and their meshes
  // are borrowed.
  ZAMError SetSimulationData(std::span<const E3DClothCollider> colliders);
  ZAMError Step(const E3DClothStepParameters& parameters);

 private:
  struct Attachment {
    ModelPrimitive primitive;
    std::unique_ptr<OXN_COLLISION_MESH> mesh;
    float margin = 0;
  };

  void AddCloth(const Member& member, const ModelPrimitive& primitive);

  std::u16string name_;
  std::vector<Member> members_;

  E3DBonePolygonModel* model_ = nullptr;
  const E3DBoneJoint* bone_ = nullptr;
  std::vector<Attachment> attachments_;
  std::vector<E3DClothCollider> colliders_;
  std::unique_ptr<E3DClothSimulator> simulator_;
};

using E3DClothMorph = E3DBonePolygonModel::E3DClothMorph;

class E3DBonePolygonModel::E3DClothMorphModelSet : public ZAMObject {
  ZAM_CLASS(E3DBonePolygonModel::E3DClothMorphModelSet, ZAMObject);

  E3DClothMorphModelSet() = default;
  // The copies are unbound.
  E3DClothMorphModelSet(const E3DClothMorphModelSet& other);
  E3DClothMorphModelSet& operator=(const E3DClothMorphModelSet&) = delete;

  std::span<const std::unique_ptr<E3DClothMorph>> GetMorphs() const { return morphs_; }
  E3DClothMorph& AddMorph(std::u16string_view name, std::vector<E3DClothMorph::Member> members);
  E3DClothMorph* FindMorph(std::u16string_view name, size_t* index = nullptr) const;
  void DeleteAll() { morphs_.clear(); }

  ZAMError ReadSet(BinaryReader& in);
  ZAMError WriteSet(BinaryWriter& out) const;
  // Whether every member names one of the model's primitives.
  bool Fits(const E3DPolygonModel& model) const;

  // Binds all that it can, and fails if any is left unbound. The others pass those over.
  ZAMError BindAll(E3DBonePolygonModel& model);
  void UnbindAll();
  void SetSimulationDataAll(std::span<const E3DClothCollider> colliders);
  void RefreshAll();
  // Each morph is given the matrix of its own bone.
  void StepAll(E3DClothStepParameters parameters);

 private:
  std::vector<std::unique_ptr<E3DClothMorph>> morphs_;
};

using E3DClothMorphModelSet = E3DBonePolygonModel::E3DClothMorphModelSet;

}  // namespace pimora
