// A stored bone is: its name, the pivot, the vertex run and the normal run (first, count, weights),
// and a count of sub-bones followed by those.

#include "3d/bone/bone_joint.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"

namespace pimora {
namespace {

// Everything that walks a skeleton recurses.
constexpr int kMaxBoneDepth = 1024;

}  // namespace

// Asking for the same range again keeps the weights. A different range zeroes all of them, even
// where the two overlap: going from first 10, count 3 to first 11, count 3 gives three zeros. The
// span looks into `weights`, so the next change of range may leave it dangling.
std::span<float> E3DBoneJoint::Run::SetRange(uint32_t new_first, uint32_t count) {
  if (new_first != first || count != weights.size()) weights.assign(count, 0);
  first = new_first;
  return weights;
}

void E3DBoneJoint::Run::Read(BinaryReader& in) {
  const uint32_t new_first = in.ReadU32();
  const uint32_t count = in.ReadU32();
  // Tested before SetRange() sizes the vector, so that a corrupt count cannot ask for a huge
  // allocation.
  if (!in.CanHold(count, sizeof(float))) return in.Fail();
  for (float& weight : SetRange(new_first, count)) weight = in.ReadF32();
}

void E3DBoneJoint::Run::Write(BinaryWriter& out) const {
  out.WriteU32(first);
  out.WriteU32(static_cast<uint32_t>(weights.size()));
  for (const float weight : weights) out.WriteF32(weight);
}

void E3DBoneJoint::Run::Deform(std::span<E3DVertex> array, const E3DMatrix& matrix,
                               const E3DVector& pivot, const E3DVector& translation) const {
  const std::span<E3DVertex> run = ClippedRange(array, first, weights.size());
  // With pivot (1,0,0), no translation and a matrix that takes x to y, vertex (2,0,0) becomes
  // (0,1,0) about the pivot and so (1,1,0). At weight 0.5 it stops halfway, at (1.5,0.5,0).
  const E3DVector moved_pivot = translation + pivot;
  for (size_t i = 0; i < run.size(); ++i) {
    const float weight = weights[i];
    if (weight == 0) continue;
    const E3DVector moved = matrix * (run[i] - pivot) + moved_pivot;
    run[i] = IsFullWeight(weight) ? moved : run[i] + (moved - run[i]) * weight;
  }
}

std::vector<E3DBoneJoint*> E3DBoneJoint::SubBones() const {
  std::vector<E3DBoneJoint*> bones;
  for (const auto& joint : GetSubJoints()) {
    if (E3DBoneJoint* bone = CastToE3DBoneJoint(joint.get())) bones.push_back(bone);
  }
  return bones;
}

bool E3DBoneJoint::Fits(const ModelArrays& arrays) const {
  return vertices_.Fits(arrays.vertices.size()) && normals_.Fits(arrays.normals.size()) &&
         std::ranges::all_of(SubBones(), [&](E3DBoneJoint* bone) { return bone->Fits(arrays); });
}

E3DBoneJoint* E3DBoneJoint::FindBone(std::u16string_view name) {
  if (name == name_) return this;
  for (E3DBoneJoint* bone : SubBones()) {
    if (E3DBoneJoint* found = bone->FindBone(name)) return found;
  }
  return nullptr;
}

void E3DBoneJoint::ClearBone() {
  name_.clear();
  vertices_ = {};
  normals_ = {};
  RemoveAll();
}

// Roots come in with depth 0, so 1024 levels pass and a bone at depth 1024 is refused. Sub-bones
// are added to those already there, so start from a fresh or cleared bone.
ZAMError E3DBoneJoint::ReadBone(BinaryReader& in, int depth) {
  if (depth >= kMaxBoneDepth) return zamErrGeneral;
  name_ = in.ReadCountedWideText();
  // Braces fix the order of the three reads as x, y, z; the arguments of a plain call could be
  // evaluated in another order.
  pivot_ = E3DVector{in.ReadF32(), in.ReadF32(), in.ReadF32()};
  vertices_.Read(in);
  normals_.Read(in);
  for (uint32_t count = in.ReadU32(); count > 0; --count) {
    auto bone = std::make_unique<E3DBoneJoint>();
    RETURN_IF_ERROR(bone->ReadBone(in, depth + 1));
    AddSubJoint(std::move(bone));
  }
  return in.Result();
}

void E3DBoneJoint::WriteBone(BinaryWriter& out) const {
  out.WriteCountedWideText(name_);
  for (const float coordinate : {pivot_.x, pivot_.y, pivot_.z}) out.WriteF32(coordinate);
  vertices_.Write(out);
  normals_.Write(out);
  // Sub-joints that are not bones are left out of both the count and the data, which keeps the two
  // in step.
  const std::vector<E3DBoneJoint*> bones = SubBones();
  out.WriteU32(static_cast<uint32_t>(bones.size()));
  for (const E3DBoneJoint* bone : bones) bone->WriteBone(out);
}

std::unique_ptr<E3DModelJoint> E3DBoneJoint::CreateInstance() const {
  return std::make_unique<E3DBoneJoint>();
}

// Each sub-joint is made a root as well, so no parent's transform is handed down to it.
void E3DBoneJoint::TransformAsRoot() {
  for (const auto& joint : GetSubJoints()) joint->TransformAsRoot();
  E3DModelJoint::TransformAsRoot();
}

void E3DBoneJoint::TransformModel(E3DPolygonModel& model) {
  for (const auto& joint : GetSubJoints()) joint->TransformModel(model);
  const E3DMatrix& matrix = GetSingleWorldMatrix();
  vertices_.Deform(model.SourceVertices(), matrix, pivot_, GetSingleWorldPosition());
  // Normals are directions: without pivot and translation they only go through the matrix.
  normals_.Deform(model.SourceNormals(), matrix, {}, {});
}

}  // namespace pimora
