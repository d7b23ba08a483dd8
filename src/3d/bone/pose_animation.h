// A timed list of a model's poses. BuildTracks() turns it into a smooth curve for each bone, from
// where the bone is at that moment through every pose that mentions it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "3d/bone/bone_model.h"
#include "base/math/bezier_curve.h"

namespace pimora {

class BinaryReader;
class BinaryWriter;

class E3DBonePolygonModel::E3DPoseAnimation : public ZAMObject {
  ZAM_CLASS(E3DBonePolygonModel::E3DPoseAnimation, ZAMObject);

  struct Key {
    std::u16string pose_name;
    // These scale the tangents at the two ends of the way to this pose.
    float leave = 1;
    float reach = 1;
    uint32_t duration = 0;  // Milliseconds since the key before.
  };

  ZAMError ReadKeys(BinaryReader& in);
  ZAMError WriteKeys(BinaryWriter& out) const;

  // The tracks borrow the model's bones. Unknown poses and bones are skipped.
  void BuildTracks(const E3DBonePolygonModel& model);
  void ClearTracks() { tracks_.clear(); }
  void ClearPoseAnimation();

  // Sets the local transform of every bone that has a track. After its last key a bone stays put.
  void Evaluate(uint32_t milliseconds) const;

  std::u16string name;
  std::vector<Key> keys;

 private:
  struct Track {
    E3DBoneJoint* bone = nullptr;
    std::vector<uint64_t> durations;  // One for each segment of the curves.
    uint64_t end_time = 0;
    EVector4Array rotations;
    E3DVectorArray positions;
    Key first_key;

    void Append(const E3DPoseEntry& target, const Key& key, uint64_t time);
    double ParameterAt(uint64_t time) const;
  };

  std::map<std::u16string, Track> tracks_;  // By the bone's name.
};

using E3DPoseAnimation = E3DBonePolygonModel::E3DPoseAnimation;

}  // namespace pimora
