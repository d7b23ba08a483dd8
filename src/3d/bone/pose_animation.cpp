/*
 * Turns a list of timed keys into a rotation curve and a position curve for each bone, and samples
 * them. BuildTracks() looks up the pose of each key and appends a segment to the track of every
 * enabled bone it names. Evaluate() converts a time to a curve parameter and writes the result to
 * the bones' local transforms; the mesh follows at the model's next TransformBones(). Only the
 * keys are stored, so BuildTracks() has to run after ReadKeys(), and again once bones have been
 * replaced.
 */
#include "3d/bone/pose_animation.h"

#include <cmath>

#include "3d/bone/bone_joint.h"
#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"

namespace pimora {
namespace {

constexpr double kNegligibleLength = 1e-32;
constexpr size_t kSingleSegmentPoints = 4;

// The curve starts out as its first point alone. One segment is straight; a second one bends the
// first, so that the two meet smoothly.
template <class Point>
void Extend(BezierCurve<Point>& curve, const Point& target, const E3DPoseAnimation::Key& first_key,
            const E3DPoseAnimation::Key& key) {
  const Point start = curve.front();
  const Point last = curve.back();
  if (curve.GetCount() == 1) {
    const Point way = target - start;
    // Control points at the thirds give an even pace: from 0 to 3 they are 0, 1, 2, 3. The key's
    // leave and reach have no effect yet.
    curve = {start, start + way * (1.0F / 3), start + way * (2.0F / 3), target};
  } else if (curve.GetCount() == kSingleSegmentPoints) {
    // Shapes the first segment anew, which is why the track has kept its first key.
    curve.SetCurveThrough3(start, last, target, first_key.leave, first_key.reach, key.leave,
                           key.reach);
  } else {
    curve.AppendCurveKey(target, key.leave, key.reach, curve.GetCount() - 1);
  }
}

// A curve between unit quaternions cuts inside the unit sphere: halfway from w = 1 to x = 1 on a
// straight line both are 0.5, the length is 0.707, and scaling makes both 0.707. A length near
// zero is left alone, as dividing by it would overflow.
E3DQuaternion Normalized(const EVector4& rotation) {
  const double length =
      std::hypot(double{rotation.w}, std::hypot(double{rotation.x}, rotation.y, rotation.z));
  return length >= kNegligibleLength ? rotation * static_cast<float>(1 / length) : rotation;
}

}  // namespace

void E3DPoseAnimation::Track::Append(const E3DPoseEntry& target, const Key& key, uint64_t time) {
  if (durations.empty()) {
    E3DQuaternion rotation;
    rotation.SetFromMatrix(E3DMatrix(bone->local_matrix));
    rotations = {rotation};
    positions = {E3DVector(bone->local_position)};
    first_key = key;
  }
  // Counted from the last key that moved this bone. With keys at 100, 300 and 600 and the bone
  // missing from the second, the durations are 100 and 500.
  durations.push_back(time - end_time);
  end_time = time;
  Extend<EVector4>(rotations, target.rotation, first_key, key);
  Extend(positions, target.position, first_key, key);
}

// Every segment gets an equal share of the parameter, however long it lasts. With durations 100
// and 300, time 250 passes the first and is 150/300 into the second: 1.5 of 2 segments, or 0.75.
// Past the end the result is 1.
double E3DPoseAnimation::Track::ParameterAt(uint64_t time) const {
  double segments = 0;
  for (const uint64_t duration : durations) {
    if (time <= duration) {
      // A bone named twice in one pose has a segment of duration zero; it counts as finished,
      // which avoids 0/0.
      segments += duration == 0 ? 1 : static_cast<double>(time) / static_cast<double>(duration);
      break;
    }
    segments += 1;
    time -= duration;
  }
  return segments / static_cast<double>(durations.size());
}

ZAMError E3DPoseAnimation::ReadKeys(BinaryReader& in) {
  ClearPoseAnimation();
  name = in.ReadCountedWideText();
  for (uint32_t count = in.ReadU32(); count > 0; --count) {
    Key key = {in.ReadCountedWideText(), in.ReadF32(), in.ReadF32(), in.ReadU32()};
    in.ReadU32();  // Reserved.
    if (in.Failed()) break;
    keys.push_back(std::move(key));
  }
  return in.Result();
}

ZAMError E3DPoseAnimation::WriteKeys(BinaryWriter& out) const {
  out.WriteCountedWideText(name);
  out.WriteU32(static_cast<uint32_t>(keys.size()));
  for (const Key& key : keys) {
    out.WriteCountedWideText(key.pose_name);
    out.WriteF32(key.leave);
    out.WriteF32(key.reach);
    out.WriteU32(key.duration);
    out.WriteU32(0);
  }
  return out.Result();
}

void E3DPoseAnimation::BuildTracks(const E3DBonePolygonModel& model) {
  ClearTracks();
  uint64_t time = 0;
  for (const Key& key : keys) {
    const E3DPose* pose = model.FindPose(key.pose_name);
    // The duration of an unknown pose is dropped too, so later keys move forward. A disabled entry
    // still lets the time run on.
    if (pose == nullptr) continue;
    time += key.duration;
    for (const E3DPoseEntry& entry : *pose) {
      E3DBoneJoint* bone = model.FindBone(entry.bone_name);
      if (bone == nullptr || entry.disabled) continue;
      Track& track = tracks_[entry.bone_name];
      track.bone = bone;
      track.Append(entry, key, time);
    }
  }
}

void E3DPoseAnimation::ClearPoseAnimation() {
  name.clear();
  keys.clear();
  ClearTracks();
}

void E3DPoseAnimation::Evaluate(uint32_t milliseconds) const {
  for (const auto& [bone_name, track] : tracks_) {
    const double parameter = track.ParameterAt(milliseconds);
    EVector4 rotation;
    E3DVector position;
    track.rotations.Evaluate(rotation, parameter);
    track.positions.Evaluate(position, parameter);
    track.bone->local_matrix = E3DRealMatrix(Normalized(rotation).GetMatrix());
    track.bone->local_position = E3DRealVector(position);
  }
}

}  // namespace pimora
