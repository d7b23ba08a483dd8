/*
 * Loads, saves and poses a polygon model that is bent by a forest of bones and by cloth. Bones and
 * cloth arrive through ReadExtraRecord() and are checked against the geometry once the whole file
 * has been read. The bind arrays run parallel to the source arrays and hold the undeformed shape,
 * which RestoreBindPose() copies back before a save and at the start of each TransformBones().
 * Cloth calls are handed on to a set of morphs that exists from construction on, so it is used
 * without a null test.
 */
#include "3d/bone/bone_model.h"

#include "3d/bone/bone_joint.h"
#include "3d/bone/pose_animation.h"
#include "3d/cloth/cloth_morph.h"
#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "codec/container/container_file.h"

namespace pimora {
namespace {

constexpr UXCRecordId kBonesRecord = "bonjoint";  // A count, then that many root bones.
constexpr UXCRecordId kClothRecord = "clothmsh";

constexpr char16_t kBadBones[] = u"ボーンレコードが不正です。";
constexpr char16_t kBadCloth[] = u"クロスレコードが不正です。";

}  // namespace

E3DBonePolygonModel::E3DBonePolygonModel()
    : cloth_morphs_(std::make_unique<E3DClothMorphModelSet>()) {}

// Defined here because the owning pointers need the complete bone, cloth and animation types,
// which the header only declares.
E3DBonePolygonModel::~E3DBonePolygonModel() = default;

ZAMError E3DBonePolygonModel::ReadModelFile(ZAMFileObject& file) {
  RETURN_IF_ERROR(E3DPolygonModel::ReadModelFile(file));

  // Only now, because these records may come before the geometry.
  for (const auto& bone : bones_) {
    if (!bone->Fits(SourceArrays())) return kBadBones;
  }
  return cloth_morphs_->Fits(*this) ? zamErrSuccess : kBadCloth;
}

ZAMError E3DBonePolygonModel::SaveModelFile(ZAMFileObject& file) {
  // The bones keep their local transforms, so the next TransformBones() brings the deformed shape
  // back.
  RestoreBindPose();
  return WriteModelFile(file);
}

ZAMError E3DBonePolygonModel::ReadExtraRecord(UXCFile& container, const UXCRecordId& id) {
  if (id == kBonesRecord) return ReadBones(container);
  // A record of an unknown kind is passed over as a success, so it does not stop the load.
  if (id != kClothRecord) return zamErrSuccess;
  BinaryReader in(container);
  return cloth_morphs_->ReadSet(in).Failed() ? kBadCloth : zamErrSuccess;
}

ZAMError E3DBonePolygonModel::ReadBones(UXCFile& container) {
  // Weights are many and small, so they are taken from memory.
  const std::vector<uint8_t> bytes = BinaryReader(container).ReadBlock(container.GetRecordLength());
  BinaryReader in(bytes);
  for (uint32_t count = in.ReadU32(); count > 0; --count) {
    auto bone = std::make_unique<E3DBoneJoint>();
    // Bones read before the bad one stay in the model.
    if (bone->ReadBone(in).Failed()) return kBadBones;
    AddBone(std::move(bone));
  }
  return in.Result(kBadBones);
}

ZAMError E3DBonePolygonModel::WriteExtraRecords(UXCFile& container) const {
  if (!bones_.empty()) RETURN_IF_ERROR(WriteBones(container));
  if (cloth_morphs_->GetMorphs().empty()) return zamErrSuccess;

  RETURN_IF_ERROR(container.DescendRecord(kClothRecord));
  BinaryWriter out(container);
  RETURN_IF_ERROR(cloth_morphs_->WriteSet(out));
  return container.AscendRecord();
}

ZAMError E3DBonePolygonModel::WriteBones(UXCFile& container) const {
  RETURN_IF_ERROR(container.DescendRecord(kBonesRecord));
  BinaryWriter out(container);
  out.WriteU32(static_cast<uint32_t>(bones_.size()));
  for (const auto& bone : bones_) bone->WriteBone(out);
  RETURN_IF_ERROR(out.Result());
  return container.AscendRecord();
}

void E3DBonePolygonModel::DeleteContents() {
  // Tracks of pose animations hold plain pointers to bones, so the animations go before the bones
  // do.
  cloth_morphs_->DeleteAll();
  pose_animations_.Clear();
  poses_.Clear();
  bones_.clear();
  // Assigning a fresh vector gives the memory back, where clear() would keep the capacity.
  bind_vertices_ = std::vector<E3DVertex>();
  bind_normals_ = std::vector<E3DVertex>();
  E3DPolygonModel::DeleteContents();
}

void E3DBonePolygonModel::SetVertexCount(size_t count) {
  E3DPolygonModel::SetVertexCount(count);
  // Kept as long as the source array, because RestoreBindPose() copies all of it there without
  // checking for room. Elements below the new count survive.
  bind_vertices_.resize(count);
}

void E3DBonePolygonModel::SetNormalCount(size_t count) {
  E3DPolygonModel::SetNormalCount(count);
  bind_normals_.resize(count);
}

// The reference stays good when more bones are added, since the vector moves the pointers and not
// the bones.
E3DBoneJoint& E3DBonePolygonModel::AddBone(std::unique_ptr<E3DBoneJoint> bone) {
  return *bones_.emplace_back(std::move(bone));
}

E3DBoneJoint* E3DBonePolygonModel::FindBone(std::u16string_view name) const {
  for (const auto& bone : bones_) {
    if (E3DBoneJoint* found = bone->FindBone(name)) return found;
  }
  return nullptr;
}

void E3DBonePolygonModel::RestoreBindPose() {
  std::ranges::copy(bind_vertices_, SourceVertices().begin());
  std::ranges::copy(bind_normals_, SourceNormals().begin());
}

void E3DBonePolygonModel::TransformBones() {
  RestoreBindPose();
  for (const auto& bone : bones_) {
    // The world transform must be up to date before TransformModel() reads it. Roots work on the
    // same arrays in list order, so a later one deforms what an earlier one has already moved.
    bone->TransformAsRoot();
    bone->TransformModel(*this);
  }
}

E3DClothMorph* E3DBonePolygonModel::FindClothMorph(std::u16string_view name, size_t* index) const {
  return cloth_morphs_->FindMorph(name, index);
}

ZAMError E3DBonePolygonModel::BindClothMorphs() { return cloth_morphs_->BindAll(*this); }

void E3DBonePolygonModel::UpdateClothMorphs(std::span<const E3DClothCollider> colliders) {
  cloth_morphs_->SetSimulationDataAll(colliders);
}

void E3DBonePolygonModel::StepClothMorphs(const E3DClothStepParameters& parameters) {
  cloth_morphs_->StepAll(parameters);
}

E3DPoseAnimation* E3DBonePolygonModel::FindPoseAnimation(std::u16string_view name,
                                                         size_t* index) const {
  const auto* animation = pose_animations_.Find(name, index);
  return animation != nullptr ? animation->get() : nullptr;
}

}  // namespace pimora
