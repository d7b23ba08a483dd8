/*
 * Turns a stored list of cloth members into a running simulation and carries that list to and from
 * a stream. Binding finds the bone by the morph's name, sorts the members into colliders and
 * cloth, and hands both to a new simulator, which keeps references into the morph's own lists.
 * Those lists therefore have to outlive it, and unbinding comes before they change. For each
 * frame, refresh the attachments from the skinned model and then step. The set repeats these calls
 * over its morphs.
 */
#include "3d/cloth/cloth_morph.h"

#include "3d/bone/bone_joint.h"
#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"

namespace pimora {
namespace {

// Sixteen fields of four bytes, as ForEachMemberField() visits them: 5 + 3 + 4 + 4 = 16, and 16 *
// 4 = 64. A change to the visited fields must change this too.
constexpr size_t kStoredMemberSize = 64;

// In stored order.
template <class Member, class Visitor>
void ForEachMemberField(Member& member, Visitor visit) {
  // Fills three stored words that have no field. Reading drops what they held, and writing puts
  // zeros there.
  uint32_t unused = 0;
  auto& material = member.material;
  const auto visit_all = [&](auto&... fields) { (visit(fields), ...); };
  visit_all(member.kind, member.primitive_index, unused, unused, unused);
  visit_all(member.reserved1, member.distance, member.reserved2);
  visit_all(material.reserved1, material.looseness, material.stretch, material.velocity_gain);
  visit_all(material.mass, material.merged_ancestors, material.reserved2[0], material.reserved2[1]);
}

// How firmly the bone, and `ancestors` of the bones above it, hold each vertex of the mesh.
std::vector<float> PinningWeights(const E3DBoneJoint& bone, uint32_t ancestors,
                                  const ModelMesh& mesh) {
  std::vector<float> weights(mesh.VertexCount());
  const BoneWeights own = bone.GetVertexWeights();
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = own.At(mesh.first_vertex + i);

  const E3DBoneJoint* ancestor = CastToE3DBoneJoint(bone.GetParentJoint());
  for (; ancestor != nullptr && ancestors > 0; --ancestors) {
    const BoneWeights inherited = ancestor->GetVertexWeights();
    for (size_t i = 0; i < weights.size(); ++i) {
      const float weight = inherited.At(mesh.first_vertex + i);
      // Each holder takes its share of the freedom that the others left, so the sum never passes 1
      // for weights within 0 to 1. Own 0.5 and inherited 0.4 give 1 - 0.6 * 0.5 = 0.7.
      if (weight > 0) weights[i] = 1 - (1 - weight) * (1 - weights[i]);
    }
    ancestor = CastToE3DBoneJoint(ancestor->GetParentJoint());
  }
  return weights;
}

}  // namespace

void E3DClothMorph::ClearMorph() {
  // The simulator's members refer to the materials inside members_, so it has to go before that
  // list is emptied.
  Unbind();
  members_.clear();
  name_.clear();
}

ZAMError E3DClothMorph::ReadMorph(BinaryReader& in) {
  ClearMorph();
  name_ = in.ReadCountedWideText();
  const uint32_t count = in.ReadU32();
  // Checked before the resize, so that a damaged count cannot ask for a huge allocation. On
  // failure the name stays but there are no members.
  if (!in.CanHold(count, kStoredMemberSize)) return zamErrGeneral;
  members_.resize(count);
  for (Member& member : members_) {
    ForEachMemberField(member, [&]<class Field>(Field& field) { field = in.Read<Field>(); });
  }
  return in.Result();
}

ZAMError E3DClothMorph::WriteMorph(BinaryWriter& out) const {
  out.WriteCountedWideText(name_);
  out.WriteU32(static_cast<uint32_t>(members_.size()));
  for (const Member& member : members_) {
    ForEachMemberField(member, [&](auto field) { out.Write(field); });
  }
  return out.Result();
}

ZAMError E3DClothMorph::Bind(E3DBonePolygonModel& model) {
  Unbind();
  bone_ = model.FindBone(name_);
  // Leaves the morph unbound, since Unbind() has already dropped whatever an earlier binding held.
  if (bone_ == nullptr) return zamErrGeneral;
  model_ = &model;
  simulator_ = CreateClothSimulator();

  const std::span<const ModelPrimitive> primitives = model.GetPrimitives();
  // The order of the list matters: stitched cloth can only be sewn to cloth that was added before
  // it.
  for (const Member& member : members_) {
    if (member.primitive_index >= primitives.size()) continue;
    const ModelPrimitive& primitive = primitives[member.primitive_index];
    if (member.kind == kClothAttachment) {
      attachments_.push_back({primitive, CreateCollisionMesh(), member.distance});
    } else {
      AddCloth(member, primitive);
    }
  }
  RefreshAttachments();
  return SetSimulationData({});
}

void E3DClothMorph::AddCloth(const Member& member, const ModelPrimitive& primitive) {
  const auto* mesh = std::get_if<ModelMesh>(&primitive.shape);
  if (mesh == nullptr) return;
  const ClothMaterial& material = member.material;
  const std::vector<float> values = PinningWeights(*bone_, material.merged_ancestors, *mesh);
  // PinningWeights() has already taken off the mesh's first vertex, so these weights start at 0.
  // They live only for this call, and a cloth member has no field that keeps them.
  const BoneWeights weights = {0, values};

  // A mesh that nothing holds up simply stays with its bones.
  if (member.kind == kClothPinned) {
    simulator_->AddMember(material, *model_, primitive, weights).Ignore();
  } else {
    simulator_->AddStitchedMember(material, *model_, primitive, member.distance, weights).Ignore();
  }
}

void E3DClothMorph::Unbind() {
  // First, because it holds a view of colliders_, whose entries point to the meshes that the
  // attachments own.
  simulator_.reset();
  colliders_.clear();
  attachments_.clear();
  bone_ = nullptr;
  model_ = nullptr;
}

void E3DClothMorph::RefreshAttachments() {
  // Does nothing while unbound, as the list is then empty and model_ is not touched. Meshes are
  // rebuilt in place, so the pointers in colliders_ stay good and the simulator need not be told.
  for (const Attachment& attachment : attachments_) {
    const auto input = ViewPrimitive(attachment.primitive, model_->SourceArrays(), nullptr);
    if (input) attachment.mesh->Build({&*input, 1});
  }
}

ZAMError E3DClothMorph::SetSimulationData(std::span<const E3DClothCollider> colliders) {
  if (!simulator_) return zamErrGeneral;
  colliders_.clear();
  for (const Attachment& attachment : attachments_) {
    colliders_.push_back({attachment.mesh.get(), attachment.margin});
  }
  colliders_.insert(colliders_.end(), colliders.begin(), colliders.end());
  // Handed over anew each time, because refilling the vector may have moved the storage that the
  // simulator views.
  simulator_->SetColliders(colliders_);
  return zamErrSuccess;
}

ZAMError E3DClothMorph::Step(const E3DClothStepParameters& parameters) {
  return simulator_ ? simulator_->StepSimulation(parameters) : zamErrGeneral;
}

E3DClothMorphModelSet::E3DClothMorphModelSet(const E3DClothMorphModelSet& other)
    : ZAMObject(other) {
  for (const auto& morph : other.morphs_) {
    // Only the name and the description are copied. The bone, simulator and colliders of the
    // source belong to its own binding.
    AddMorph(morph->GetName(), {morph->GetMembers().begin(), morph->GetMembers().end()});
  }
}

E3DClothMorph& E3DClothMorphModelSet::AddMorph(std::u16string_view name,
                                               std::vector<E3DClothMorph::Member> members) {
  return *morphs_.emplace_back(std::make_unique<E3DClothMorph>(name, std::move(members)));
}

E3DClothMorph* E3DClothMorphModelSet::FindMorph(std::u16string_view name, size_t* index) const {
  for (size_t i = 0; i < morphs_.size(); ++i) {
    // With duplicate names the first one wins. When none matches, `index` is left as it was.
    if (morphs_[i]->GetName() != name) continue;
    if (index != nullptr) *index = i;
    return morphs_[i].get();
  }
  return nullptr;
}

ZAMError E3DClothMorphModelSet::ReadSet(BinaryReader& in) {
  DeleteAll();
  for (uint32_t count = in.ReadU32(); count > 0; --count) {
    auto morph = std::make_unique<E3DClothMorph>();
    // A morph that fails to read is not added, but those read before it remain in the set.
    RETURN_IF_ERROR(morph->ReadMorph(in));
    morphs_.push_back(std::move(morph));
  }
  return in.Result();
}

ZAMError E3DClothMorphModelSet::WriteSet(BinaryWriter& out) const {
  out.WriteU32(static_cast<uint32_t>(morphs_.size()));
  for (const auto& morph : morphs_) RETURN_IF_ERROR(morph->WriteMorph(out));
  return out.Result();
}

bool E3DClothMorphModelSet::Fits(const E3DPolygonModel& model) const {
  for (const auto& morph : morphs_) {
    for (const E3DClothMorph::Member& member : morph->GetMembers()) {
      if (member.primitive_index >= model.GetPrimitives().size()) return false;
    }
  }
  return true;
}

ZAMError E3DClothMorphModelSet::BindAll(E3DBonePolygonModel& model) {
  bool all_bound = true;
  // Uses &= and not &&, so that one failure does not keep the later morphs from being bound.
  for (const auto& morph : morphs_) all_bound &= morph->Bind(model).Succeeded();
  return SuccessIf(all_bound);
}

void E3DClothMorphModelSet::UnbindAll() {
  for (const auto& morph : morphs_) morph->Unbind();
}

void E3DClothMorphModelSet::SetSimulationDataAll(std::span<const E3DClothCollider> colliders) {
  for (const auto& morph : morphs_) morph->SetSimulationData(colliders).Ignore();
}

void E3DClothMorphModelSet::RefreshAll() {
  for (const auto& morph : morphs_) morph->RefreshAttachments();
}

void E3DClothMorphModelSet::StepAll(E3DClothStepParameters parameters) {
  for (const auto& morph : morphs_) {
    if (morph->GetBone() == nullptr) continue;
    // `parameters` is this function's own copy, so the caller's matrix pointer is not disturbed.
    parameters.bone_matrix = &morph->GetBone()->GetSingleWorldMatrix();
    morph->Step(parameters).Ignore();
  }
}

}  // namespace pimora
