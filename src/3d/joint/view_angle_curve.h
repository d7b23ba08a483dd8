// A camera move between two keys. The target travels in a straight line, and the eye swings around
// it the short way.
#pragma once

#include <array>
#include <cstdint>

#include "base/math/vector.h"
#include "base/object.h"

namespace pimora {

class E3DViewPointJoint;

// The eye goes straight as well; the direction is still that of the swing.
constexpr uint32_t kViewCurveStraightEye = 0x1;

class E3DViewAngleCurve : public ZAMObject {
  ZAM_CLASS(E3DViewAngleCurve, ZAMObject);

  struct Key {
    E3DVector eye = {};
    E3DVector target = {0, 0, 1};
    double roll = 0;  // Degrees.
  };
  struct View {
    E3DVector eye;
    E3DVector direction;
    double roll = 0;
  };

  // The index is 0 or 1.
  void SetKey(size_t index, const E3DVector& eye, const E3DVector& target, double roll) {
    keys_.at(index) = {eye, target, roll};
  }
  const Key& GetKey(size_t index) const { return keys_.at(index); }

  // `progress` runs from 0 at the first key to 1 at the second, and is not clamped.
  View Evaluate(double progress, uint32_t flags) const;
  void Apply(E3DViewPointJoint& camera, double progress, uint32_t flags) const;

 private:
  std::array<Key, 2> keys_;
};

}  // namespace pimora
