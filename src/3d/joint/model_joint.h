// A node of the tree that places models in a scene. It owns its sub-joints and only lists its
// models.
//
// The local transform is relative to the parent. The world transform is a result: the renderer
// computes it as it adds the joint, with the camera above the root, so "world" is camera space.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "3d/model/model_link.h"
#include "base/math/matrix.h"
#include "base/object.h"

namespace pimora {

class E3DModelJoint : public ZAMObject {
  ZAM_CLASS(E3DModelJoint, ZAMObject);

  E3DModelJoint() = default;
  explicit E3DModelJoint(E3DPolygonModel* model) { AddModel(model); }
  E3DModelJoint(const E3DModelJoint&) = delete;
  E3DModelJoint& operator=(const E3DModelJoint&) = delete;
  ~E3DModelJoint() override { RemoveAllSubJoints(); }

  // A new joint of the class that copies of this one are to have.
  virtual std::unique_ptr<E3DModelJoint> CreateInstance() const;

  // Takes over the shape of `source`'s tree and its model lists, but no transform. The source may
  // be this joint, or one below it, which is then destroyed with the old sub-joints.
  void Copy(const E3DModelJoint& source);
  void RemoveAll();

  // --- The tree ---

  E3DModelJoint* GetParentJoint() const { return parent_; }
  // For a joint that follows a parent without being owned by it.
  void SetParentJoint(E3DModelJoint* parent) { parent_ = parent; }

  std::span<const std::unique_ptr<E3DModelJoint>> GetSubJoints() const { return sub_joints_; }
  // Appends it and becomes its parent.
  E3DModelJoint& AddSubJoint(std::unique_ptr<E3DModelJoint> joint);
  // An index past the end changes nothing.
  void RemoveSubJoint(size_t index);
  void RemoveAllSubJoints();

  // --- Models. The link of one that has been destroyed is null. ---

  std::span<const ModelLink> GetModels() const { return models_; }
  void AddModel(E3DPolygonModel* model);
  void ClearModels() { models_.clear(); }

  // --- Transforms ---

  // In degrees, about the joint's own axes.
  void RotateX(double angle);
  void RotateY(double angle);
  void RotateZ(double angle);

  // The world transform becomes the local one...
  virtual void TransformAsRoot();
  // ...and is then carried into the parent's.
  virtual void TransformByParent(const E3DModelJoint& parent);
  virtual void TransformModel(E3DPolygonModel& model);

  const E3DRealMatrix& GetWorldMatrix() const { return world_matrix_; }
  const E3DRealVector& GetWorldPosition() const { return world_position_; }
  const E3DMatrix& GetSingleWorldMatrix() const { return single_world_matrix_; }
  const E3DVector& GetSingleWorldPosition() const { return single_world_position_; }

  E3DRealMatrix local_matrix;
  E3DRealVector local_position;

 private:
  static void DestroyTree(std::unique_ptr<E3DModelJoint> top);
  void SetWorldTransform(const E3DRealMatrix& matrix, const E3DRealVector& position);

  E3DModelJoint* parent_ = nullptr;
  E3DRealMatrix world_matrix_;
  E3DRealVector world_position_;
  E3DMatrix single_world_matrix_;
  E3DVector single_world_position_;
  std::vector<ModelLink> models_;
  std::vector<std::unique_ptr<E3DModelJoint>> sub_joints_;
};

inline E3DModelJoint* CastToE3DModelJoint(ZAMObject* object) {
  return CastTo<E3DModelJoint>(object);
}

}  // namespace pimora
