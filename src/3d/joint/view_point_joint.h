// The camera: a joint whose transform carries the scene into a space in which the eye is at the
// origin and looks along +Z. Changes take effect with TransformAsRoot().
#pragma once

#include "3d/joint/model_joint.h"

namespace pimora {

class E3DViewPointJoint : public E3DModelJoint {
  ZAM_CLASS(E3DViewPointJoint, E3DModelJoint);

  // Only the direction is kept, so set the eye first.
  void SetTarget(const E3DRealVector& target) { direction_ = target - eye_; }
  void SetDirection(const E3DRealVector& direction) { direction_ = direction; }
  void SetEye(const E3DRealVector& eye) { eye_ = eye; }
  void SetRoll(double degrees) { roll_ = degrees; }

  const E3DRealVector& GetDirection() const { return direction_; }
  const E3DRealVector& GetEye() const { return eye_; }
  double GetRoll() const { return roll_; }

  void TransformAsRoot() override;

 private:
  E3DRealVector direction_ = {0, 0, 1};
  E3DRealVector eye_;
  double roll_ = 0;
};

}  // namespace pimora
