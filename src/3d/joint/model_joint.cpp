#include "3d/joint/model_joint.h"

#include <cmath>

#include "3d/model/polygon_model.h"
#include "base/math/rounding.h"

namespace pimora {

std::unique_ptr<E3DModelJoint> E3DModelJoint::CreateInstance() const {
  return std::make_unique<E3DModelJoint>();
}

// Scripts can make trees of any depth, so every walk over one keeps its own stack rather than
// recursing on the machine's.
void E3DModelJoint::Copy(const E3DModelJoint& source) {
  std::vector<ModelLink> models = source.models_;
  std::vector<std::unique_ptr<E3DModelJoint>> clones;
  struct Pending {
    const E3DModelJoint* original;
    E3DModelJoint* clone;  // Null for the top, whose clones are collected apart.
  };
  std::vector<Pending> pending = {{&source, nullptr}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    for (const auto& sub_joint : next.original->sub_joints_) {
      std::unique_ptr<E3DModelJoint> clone = sub_joint->CreateInstance();
      clone->models_ = sub_joint->models_;
      E3DModelJoint* const placed = clone.get();
      if (next.clone) {
        next.clone->AddSubJoint(std::move(clone));
      } else {
        clones.push_back(std::move(clone));
      }
      pending.push_back({sub_joint.get(), placed});
    }
  }

  RemoveAll();  // Only now, since it may destroy the source.
  models_ = std::move(models);
  for (auto& clone : clones) AddSubJoint(std::move(clone));
}

void E3DModelJoint::RemoveAll() {
  ClearModels();
  RemoveAllSubJoints();
}

E3DModelJoint& E3DModelJoint::AddSubJoint(std::unique_ptr<E3DModelJoint> joint) {
  joint->parent_ = this;
  return *sub_joints_.emplace_back(std::move(joint));
}

void E3DModelJoint::RemoveSubJoint(size_t index) {
  if (index >= sub_joints_.size()) return;
  // The list is whole again before any destructor runs.
  std::unique_ptr<E3DModelJoint> removed = std::move(sub_joints_[index]);
  sub_joints_.erase(sub_joints_.begin() + static_cast<ptrdiff_t>(index));
  DestroyTree(std::move(removed));
}

void E3DModelJoint::RemoveAllSubJoints() {
  while (!sub_joints_.empty()) RemoveSubJoint(sub_joints_.size() - 1);
}

// Depth first and the last sub-joint first, each joint only once all below it are gone: every
// destructor meets an empty list, so none recurses, however deep the tree. A joint stays on the
// stack until its turn comes, so the parent link of each one below it still holds while that one
// is destroyed.
void E3DModelJoint::DestroyTree(std::unique_ptr<E3DModelJoint> top) {
  std::vector<std::unique_ptr<E3DModelJoint>> pending;
  pending.push_back(std::move(top));
  while (!pending.empty()) {
    std::vector<std::unique_ptr<E3DModelJoint>>& below = pending.back()->sub_joints_;
    if (below.empty()) {
      pending.pop_back();
      continue;
    }
    std::unique_ptr<E3DModelJoint> last = std::move(below.back());
    below.pop_back();
    pending.push_back(std::move(last));
  }
}

void E3DModelJoint::AddModel(E3DPolygonModel* model) {
  std::erase_if(models_, [](const ModelLink& link) { return link.get() == nullptr; });
  if (model != nullptr) models_.emplace_back(model);
}

void E3DModelJoint::RotateX(double angle) {
  local_matrix.RotateX(std::sin(angle * kRadiansPerDegree), std::cos(angle * kRadiansPerDegree));
}

void E3DModelJoint::RotateY(double angle) {
  local_matrix.RotateY(std::sin(angle * kRadiansPerDegree), std::cos(angle * kRadiansPerDegree));
}

void E3DModelJoint::RotateZ(double angle) {
  local_matrix.RotateZ(std::sin(angle * kRadiansPerDegree), std::cos(angle * kRadiansPerDegree));
}

void E3DModelJoint::TransformAsRoot() { SetWorldTransform(local_matrix, local_position); }

void E3DModelJoint::TransformByParent(const E3DModelJoint& parent) {
  SetWorldTransform(parent.world_matrix_ * world_matrix_,
                    parent.world_matrix_ * world_position_ + parent.world_position_);
}

void E3DModelJoint::TransformModel(E3DPolygonModel& model) {
  model.Transform(single_world_matrix_, single_world_position_);
}

void E3DModelJoint::SetWorldTransform(const E3DRealMatrix& matrix, const E3DRealVector& position) {
  world_matrix_ = matrix;
  world_position_ = position;
  single_world_matrix_ = E3DMatrix(matrix);
  single_world_position_ = E3DVector(position);
}

}  // namespace pimora
