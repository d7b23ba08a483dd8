/*
 * Turns elapsed time into a place on the curves and computes or cuts the curves there. Advance()
 * moves the clock and gives a moment, ParameterAt() maps that moment to a parameter from 0 to 1,
 * and EvaluateCurve() blends the four points of the segment it falls in. The curve templates work
 * on any value that has a Weighted() and a Sum() overload. Saving and loading share one list of
 * fields.
 */
#include "host/graphics/sprite/activation.h"

#include <algorithm>

#include "base/math/bezier_curve.h"
#include "base/math/rounding.h"
#include "host/graphics/script_structures.h"

namespace pimora {
namespace {

constexpr size_t kSegmentPoints = 4;

// The arithmetic of each kind of point. Colours work channel by channel, in 256ths.

double Weighted(double value, double weight) { return value * weight; }
double Sum(double left, double right) { return left + right; }

PointF Weighted(PointF point, double weight) {
  return {point.x * static_cast<float>(weight), point.y * static_cast<float>(weight)};
}
PointF Sum(PointF left, PointF right) { return {left.x + right.x, left.y + right.y}; }

E3DVector Weighted(const E3DVector& point, double weight) {
  return point * static_cast<float>(weight);
}
E3DVector Sum(const E3DVector& left, const E3DVector& right) { return left + right; }

template <class Channel>
Pixel PixelOf(Channel channel) {
  return PackBgra(SaturateChannel(channel(BlueOf)), SaturateChannel(channel(GreenOf)),
                  SaturateChannel(channel(RedOf)), SaturateChannel(channel(AlphaOf)));
}
Pixel Weighted(Pixel color, double weight) {
  // The factor is a whole number of 256ths and each product is cut down, so a blend can lose a
  // little. Four points of 255 at parameter 0.5 have the factors 32, 96, 96 and 32, which give 31
  // + 95 + 95 + 31 = 252.
  const int64_t factor = TruncateToInt(weight * 256);
  return PixelOf([&](auto channel_of) { return (channel_of(color) * factor) >> 8; });
}
Pixel Sum(Pixel left, Pixel right) {
  return PixelOf([&](auto channel_of) { return channel_of(left) + channel_of(right); });
}

// The order of a saved game.
void VisitFields(auto& activation, auto visit) {
  // Adding, removing or moving a line here changes the layout for both directions, and saves made
  // before no longer match.
  visit(activation.elapsed_time);
  visit(activation.blending.on);
  visit(activation.blending.degrees);
  visit(activation.blending.colors);
  visit(activation.motion.on);
  visit(activation.motion.positions);
  visit(activation.motion.angles);
  visit(activation.motion.scales);
  visit(activation.camera.on);
  visit(activation.camera.positions);
  visit(activation.camera.targets);
  visit(activation.camera.rolls);
  visit(activation.repeat_mode);
  visit(activation.total_time);
  visit(activation.durations);
}

}  // namespace

template <class Value>
std::optional<Value> EvaluateCurve(const std::vector<Value>& curve, double parameter) {
  if (curve.size() < kSegmentPoints) return std::nullopt;
  // The caller's parameter runs over the whole curve. The weights below use it as the place within
  // the segment that was found.
  const Value* const point = &curve[FindBezierSegment(curve.size(), parameter)];
  const double rest = 1 - parameter;
  Value value = Weighted(point[0], rest * (rest * rest));
  value = Sum(value, Weighted(point[1], parameter * (rest * rest) * 3));
  value = Sum(value, Weighted(point[2], parameter * (parameter * rest) * 3));
  return Sum(value, Weighted(point[3], parameter * (parameter * parameter)));
}

// De Casteljau's construction, in place: each round leaves one point of the remainder behind.
template <class Value>
void CutCurve(std::vector<Value>& curve, double parameter) {
  if (curve.size() < kSegmentPoints) return curve.clear();
  const size_t first = FindBezierSegment(curve.size(), parameter);
  // Segments that are already over go first, so the one to cut starts at index 0. Later segments
  // stay untouched behind it.
  curve.erase(curve.begin(), curve.begin() + static_cast<ptrdiff_t>(first));
  // Points 0, 0, 8, 8 cut at 0.5 become 0, 4, 8, 8, then 2, 6, 8, 8, then 4, 6, 8, 8. The fourth
  // point is never written, so the joint with the next segment holds.
  for (size_t count = kSegmentPoints - 1; count > 0; --count) {
    for (size_t index = 0; index < count; ++index) {
      curve[index] =
          Sum(Weighted(curve[index], 1 - parameter), Weighted(curve[index + 1], parameter));
    }
  }
}

// The templates are defined only in this file, so a curve of another type needs its own lines here
// to link.
template std::optional<double> EvaluateCurve(const std::vector<double>&, double);
template std::optional<Pixel> EvaluateCurve(const std::vector<Pixel>&, double);
template std::optional<PointF> EvaluateCurve(const std::vector<PointF>&, double);
template std::optional<E3DVector> EvaluateCurve(const std::vector<E3DVector>&, double);
template void CutCurve(std::vector<double>&, double);
template void CutCurve(std::vector<Pixel>&, double);
template void CutCurve(std::vector<PointF>&, double);
template void CutCurve(std::vector<E3DVector>&, double);

int32_t SpriteActivation::Advance(uint32_t milliseconds) {
  const int64_t total = total_time;
  int64_t elapsed = int64_t{std::max(elapsed_time, 0)} + milliseconds;
  // The repeating modes divide by the total, so they need an activation for which IsRunning()
  // holds.
  if (repeat_mode == kRepeatLoop) elapsed %= total;
  if (repeat_mode == kRepeatBackAndForth) elapsed %= 2 * total;
  elapsed_time = SaturateCoordinate(elapsed);

  const bool going_back = repeat_mode == kRepeatBackAndForth && elapsed >= total;
  // With a total of 1000, an elapsed time of 1300 on the way back shows moment 700.
  return static_cast<int32_t>(going_back ? 2 * total - elapsed : std::min(elapsed, total));
}

double SpriteActivation::ParameterAt(int32_t moment) const {
  if (moment >= total_time) return 1;
  int64_t rest = moment;
  for (size_t slice = 0; slice < durations.size(); ++slice) {
    // Durations of 100 and 300 put moment 250 at 150 in the second slice: (0.5 + 1) / 2 = 0.75. A
    // slice of length 0 never passes this test, so nothing is divided by 0.
    if (rest < durations[slice]) {
      const double within_slice = static_cast<double>(rest) / durations[slice];
      return (within_slice + static_cast<double>(slice)) / static_cast<double>(durations.size());
    }
    rest -= durations[slice];
  }
  // Reached when the durations add up to less than the total time: the end is held for the
  // remainder.
  return 1;
}

void SpriteActivation::Save(BinaryWriter& out) const {
  VisitFields(*this, [&](const auto& field) { SaveFields(out, field); });
}

void SpriteActivation::Load(BinaryReader& in) {
  VisitFields(*this, [&](auto& field) { LoadFields(in, field); });
}

}  // namespace pimora
