/*
 * Rebuilds the local transform from roll, direction and eye at each call, discarding earlier local
 * rotations.
 */
#include "3d/joint/view_point_joint.h"

namespace pimora {

void E3DViewPointJoint::TransformAsRoot() {
  local_matrix = {};
  RotateZ(roll_);
  local_matrix.TurnToDirection(direction_);
  local_position = local_matrix * -eye_;
  E3DModelJoint::TransformAsRoot();
}

}  // namespace pimora
