#include "3d/joint/model_joint.h"

#include <cmath>

#include "3d/model/polygon_model.h"
#include "base/math/rounding.h"

namespace pimora {

std::unique_ptr<E3DModelJoint> E3DModelJoint::CreateInstance() const {
  return std::make_unique<E3DModelJoint>();
}

void E3DModelJoint::Copy(const E3DModelJoint& source) {
  std::vector<ModelLink> models = source.models_;
  std::vector<std::unique_ptr<E3DModelJoint>> clones;
  for (const auto& sub_joint : source.sub_joints_) {
    clones.push_back(sub_joint->CreateInstance());
    clones.back()->Copy(*sub_joint);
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
  const std::unique_ptr<E3DModelJoint> removed = std::move(sub_joints_[index]);
  sub_joints_.erase(sub_joints_.begin() + static_cast<ptrdiff_t>(index));
}

void E3DModelJoint::RemoveAllSubJoints() {
  while (!sub_joints_.empty()) RemoveSubJoint(sub_joints_.size() - 1);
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
