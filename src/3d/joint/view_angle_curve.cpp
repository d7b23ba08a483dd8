/*
 * Works out the camera for a point on the way between two keys and hands it to a joint. Evaluate
 * breaks each key's line of sight into bearing, horizontal reach and drop, blends these, and
 * rebuilds the eye around the moving target. Apply passes the result on and has the camera
 * transform itself last, since its setters only store values.
 */
#include "3d/joint/view_angle_curve.h"

#include <cmath>

#include "3d/joint/view_point_joint.h"

namespace pimora {
namespace {

constexpr double kHalfTurn = 3.1415926535898;
constexpr double kFullTurn = 6.2831853071796;
constexpr double kLeastReach = 0.0001;

// A key's line of sight.
struct Sight {
  explicit Sight(const E3DViewAngleCurve::Key& key) {
    const E3DRealVector line(key.target - key.eye);
    bearing = std::atan2(line.x, line.z);
    reach = std::sqrt(line.z * line.z + line.x * line.x);
    drop = line.y;
  }

  double bearing;
  double reach;  // Horizontal.
  double drop;
};

double Between(double from, double to, double progress) { return from + progress * (to - from); }

E3DVector Between(const E3DVector& from, const E3DVector& to, double progress) {
  return from + (to - from) * static_cast<float>(progress);
}

// The difference of two atan2 results lies within one full turn either way, so a single correction
// is enough. From 170 to -170 degrees the difference is -340, which becomes a turn of 20.
double ShorterTurn(double angle) {
  if (angle < -kHalfTurn) return angle + kFullTurn;
  return angle > kHalfTurn ? angle - kFullTurn : angle;
}

}  // namespace

E3DViewAngleCurve::View E3DViewAngleCurve::Evaluate(double progress, uint32_t flags) const {
  const Sight from(keys_[0]);
  const Sight to(keys_[1]);
  const E3DVector target = Between(keys_[0].target, keys_[1].target, progress);
  const bool straight = (flags & kViewCurveStraightEye) != 0;

  View view;
  view.eye = Between(keys_[0].eye, keys_[1].eye, progress);
  view.roll = Between(keys_[0].roll, keys_[1].roll, progress);

  // Only when both sights are practically vertical and point opposite ways does the bearing fail
  // to describe the move.
  if (from.reach + to.reach > kLeastReach || from.drop * to.drop >= 0) {
    const double reach = Between(from.reach, to.reach, progress);
    const double bearing = from.bearing + progress * ShorterTurn(to.bearing - from.bearing);
    // The height is the straight blend of the two eyes; only X and Z follow the swing.
    const E3DVector swung_eye(static_cast<float>(target.x - std::sin(bearing) * reach), view.eye.y,
                              static_cast<float>(target.z - std::cos(bearing) * reach));
    view.direction = target - swung_eye;
    if (!straight) view.eye = swung_eye;
    return view;
  }

  // From straight above to straight below there is no bearing, so the swing is about the X axis.
  const double angle = progress * kHalfTurn;
  // The direction starts at (0, drop, 0), lies along Z halfway, and ends at (0, -drop, 0).
  view.direction = E3DVector(E3DRealVector(0, std::cos(angle), -std::sin(angle)) * from.drop);
  if (!straight) {
    const double distance = Between(std::fabs(from.drop), std::fabs(to.drop), progress);
    view.direction = NormalizeVector(view.direction);
    view.eye = target - view.direction * static_cast<float>(distance);
  }
  return view;
}

void E3DViewAngleCurve::Apply(E3DViewPointJoint& camera, double progress, uint32_t flags) const {
  const View view = Evaluate(progress, flags);
  camera.SetEye(E3DRealVector(view.eye));
  camera.SetDirection(E3DRealVector(view.direction));
  camera.SetRoll(view.roll);
  camera.TransformAsRoot();
}

}  // namespace pimora
