// The data of an activation: curves for a sprite's properties, and a schedule that turns time into
// the one parameter they all share. RTMSprite applies the values (sprite_activation.cpp).
//
// A curve is a chain of cubic Bezier segments: a starting point, then two handles and an end point
// for each segment. The curves come in three groups, and only a group that is on takes part.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/math/vector.h"
#include "image/geometry.h"
#include "image/pixel.h"

namespace pimora {

class BinaryReader;
class BinaryWriter;

// For double, Pixel, PointF and E3DVector. Without a whole segment a curve has no value.
template <class Value>
std::optional<Value> EvaluateCurve(const std::vector<Value>& curve, double parameter);
// Leaves what comes after `parameter`, or nothing of a curve without a whole segment.
template <class Value>
void CutCurve(std::vector<Value>& curve, double parameter);

// Any other number plays once, and then holds the end for as long as the activation is left on.
constexpr int32_t kRepeatOnce = 0;
constexpr int32_t kRepeatLoop = 1;
constexpr int32_t kRepeatBackAndForth = 2;

struct SpriteActivation {
  struct Blending {
    bool on = false;
    std::vector<double> degrees;  // 1.0 stands for kInvisible.
    std::vector<Pixel> colors;
  };

  struct Motion {
    bool on = false;
    std::vector<E3DVector> positions;  // Pixels and depth.
    std::vector<double> angles;
    std::vector<PointF> scales;
  };

  struct Camera {
    bool on = false;
    std::vector<E3DVector> positions;
    std::vector<E3DVector> targets;
    std::vector<double> rolls;

    bool HasPoints() const { return !positions.empty() && !targets.empty() && !rolls.empty(); }
  };

  bool IsRunning() const { return total_time > 0; }
  bool HasGroupOn() const { return blending.on || motion.on || camera.on; }
  void SwitchGroupsOff() { blending.on = motion.on = camera.on = false; }

  // Lets time pass, and gives the moment of the schedule to show: 0 ... total_time.
  int32_t Advance(uint32_t milliseconds);
  // Every slice of the schedule covers an equal share of the curves, however long it lasts.
  double ParameterAt(int32_t moment) const;

  void Save(BinaryWriter& out) const;
  void Load(BinaryReader& in);

  Blending blending;
  Motion motion;
  Camera camera;

  // In milliseconds. On the way back the elapsed time runs from one total to two.
  int32_t repeat_mode = kRepeatOnce;
  int32_t total_time = 0;
  int32_t elapsed_time = 0;
  std::vector<int32_t> durations;
};

}  // namespace pimora
