// A rotation as four numbers, the form in which poses are interpolated.
#pragma once

#include "base/math/matrix.h"

namespace pimora {

struct E3DQuaternion : EVector4 {
  constexpr E3DQuaternion() : EVector4{1, 0, 0, 0} {}
  constexpr E3DQuaternion(const EVector4& components) : EVector4(components) {}

  // A pure rotation only for a quaternion of length 1; others scale as well.
  E3DMatrix GetMatrix() const;

  void SetFromMatrix(const E3DMatrix& matrix);
};

}  // namespace pimora
