// A bone turns a run of its model's vertices about a pivot, each as far as its weight says.
//
// Bones do not compose their transforms. A child deforms first, and its parent then carries the
// result along if its own run covers the same vertices. Weights are not normalised.
#pragma once

#include <string>
#include <vector>

#include "3d/bone/bone_model.h"
#include "3d/bone/bone_weights.h"
#include "3d/joint/model_joint.h"

namespace pimora {

class BinaryReader;
class BinaryWriter;

class E3DBonePolygonModel::E3DBoneJoint : public E3DModelJoint {
  ZAM_CLASS(E3DBonePolygonModel::E3DBoneJoint, E3DModelJoint);

  E3DBoneJoint() = default;
  explicit E3DBoneJoint(std::u16string_view name, const E3DVector& pivot = {})
      : name_(name), pivot_(pivot) {}

  const std::u16string& GetName() const { return name_; }

  // These give the weights to fill in. They are zero unless the range is the one it was.
  std::span<float> SetVertexRange(uint32_t first, uint32_t count) {
    return vertices_.SetRange(first, count);
  }
  std::span<float> SetNormalRange(uint32_t first, uint32_t count) {
    return normals_.SetRange(first, count);
  }
  BoneWeights GetVertexWeights() const { return {vertices_.first, vertices_.weights}; }
  // Whether the runs of this bone and of all below it lie inside the arrays.
  bool Fits(const ModelArrays& arrays) const;

  E3DBoneJoint* FindBone(std::u16string_view name);
  void ClearBone();

  // With the bones below it.
  ZAMError ReadBone(BinaryReader& in, int depth = 0);
  void WriteBone(BinaryWriter& out) const;

  std::unique_ptr<E3DModelJoint> CreateInstance() const override;
  void TransformAsRoot() override;
  void TransformByParent(const E3DModelJoint&) override {}
  // Deforms the source arrays.
  void TransformModel(E3DPolygonModel& model) override;

 private:
  struct Run {
    uint32_t first = 0;
    std::vector<float> weights;

    std::span<float> SetRange(uint32_t new_first, uint32_t count);
    bool Fits(size_t count) const { return weights.empty() || first + weights.size() <= count; }
    void Read(BinaryReader& in);
    void Write(BinaryWriter& out) const;
    void Deform(std::span<E3DVertex> array, const E3DMatrix& matrix, const E3DVector& pivot,
                const E3DVector& translation) const;
  };

  std::vector<E3DBoneJoint*> SubBones() const;

  std::u16string name_;
  E3DVector pivot_;
  Run vertices_;
  Run normals_;
};

using E3DBoneJoint = E3DBonePolygonModel::E3DBoneJoint;

inline E3DBoneJoint* CastToE3DBoneJoint(ZAMObject* object) { return CastTo<E3DBoneJoint>(object); }

}  // namespace pimora
