// A pose: where some of a model's bones are to be.
#pragma once

#include <string>
#include <vector>

#include "base/math/quaternion.h"

namespace pimora {

struct E3DPoseEntry {
  std::u16string bone_name;
  bool disabled = false;
  E3DQuaternion rotation = {};
  E3DVector position = {};
};

using E3DPose = std::vector<E3DPoseEntry>;

}  // namespace pimora
