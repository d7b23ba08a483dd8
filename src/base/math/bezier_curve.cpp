/*
 * Evaluates and builds chains of cubic segments. Evaluate lets FindBezierSegment choose the
 * segment and rescale the parameter, and GetBezierPoint then blends that segment's four control
 * points. SetCurveThrough3 and AppendCurveKey work out control points from keys and store them
 * through ElementAt, which grows the curve. The templates are defined here, so another point type
 * needs its own instantiation at the end and in the header.
 */
#include "base/math/bezier_curve.h"

namespace pimora {
namespace {

constexpr size_t kPointsPerSegment = 3;

template <class Point>
Point Scaled(const Point& point, double factor) {
  return point * static_cast<float>(factor);
}

}  // namespace

size_t FindBezierSegment(size_t point_count, double& parameter) {
  if (point_count <= kPointsPerSegment) return 0;
  // Points that do not fill a segment are ignored: 7 and 8 points both give 2 segments.
  const size_t segment_count = (point_count - 1) / kPointsPerSegment;
  const auto start_of = [&](size_t segment) {
    return static_cast<double>(segment) / static_cast<double>(segment_count);
  };

  // With 7 points, 0.75 lies past the start of segment 1 at 0.5, so it becomes 2 * (0.75 - 0.5) =
  // 0.5 and the result is 3. Exactly 0.5 stays in segment 0 as 1. Parameters below 0 fall to the
  // first segment and those above 1 to the last.
  size_t segment = 0;
  while (segment + 1 < segment_count && !(parameter <= start_of(segment + 1))) ++segment;
  parameter = static_cast<double>(segment_count) * (parameter - start_of(segment));
  return segment * kPointsPerSegment;
}

template <class Point>
Point& BezierCurve<Point>::ElementAt(size_t index) {
  if (index >= GetCount()) SetCount(index + 1);
  return (*this)[index];
}

template <class Point>
void BezierCurve<Point>::GetBezierPoint(Point& point, double parameter, size_t segment) const {
  const size_t first = segment * kPointsPerSegment;
  if (first + kPointsPerSegment >= GetCount()) return;

  const Point* control = this->data() + first;
  const double rest = 1 - parameter;
  // The weights add up to 1; at 0.5 they are 0.125, 0.375, 0.375 and 0.125.
  point = Scaled(control[0], rest * (rest * rest)) +
          Scaled(control[1], parameter * (rest * rest) * 3) +
          Scaled(control[2], parameter * (parameter * rest) * 3) +
          Scaled(control[3], parameter * (parameter * parameter));
}

template <class Point>
void BezierCurve<Point>::Evaluate(Point& point, double parameter) const {
  const size_t first = FindBezierSegment(GetCount(), parameter);
  GetBezierPoint(point, parameter, first / kPointsPerSegment);
}

template <class Point>
void BezierCurve<Point>::SetCurveThrough3(const Point& first, const Point& middle,
                                          const Point& last, double leave_first,
                                          double reach_middle, double leave_middle,
                                          double reach_last) {
  const Point chord = last - first;
  // Both neighbours of the middle key lie along the chord, which keeps the direction steady
  // through it. In one dimension, keys 0, 6 and 12 with all factors 1 give 0, 2, 4, 6, 8, 10, 12.
  // A factor of 0 puts its control point on the key.
  const Point controls[] = {
      first,
      first + Scaled(middle - Scaled(chord, reach_middle / 4) - first, 2 * leave_first / 3),
      middle - Scaled(chord, reach_middle / 6),
      middle,
      middle + Scaled(chord, leave_middle / 6),
      last + Scaled(middle + Scaled(chord, leave_middle / 4) - last, 2 * reach_last / 3),
      last,
  };
  // Points after the seventh stay as they are.
  for (size_t index = 0; index < std::size(controls); ++index) ElementAt(index) = controls[index];
}

template <class Point>
void BezierCurve<Point>::AppendCurveKey(const Point& key, double leave_last, double reach_key,
                                        size_t last_index) {
  const Point end = key;  // It may be one of our own points, which growing would move.
  const Point last = ElementAt(last_index);
  // Taken from the control point before the key, so the new segment leaves in the direction the
  // old one arrived. After 10 and 12, a key of 18 with factors 1 adds 14, 16 and 18.
  const Point tangent = last - (*this)[last_index - 1];
  ElementAt(last_index + 1) = last + Scaled(tangent, leave_last);
  ElementAt(last_index + 2) = end + Scaled(last + Scaled(tangent, 1.5) - end, 2 * reach_key / 3);
  ElementAt(last_index + 3) = end;
}

template class BezierCurve<E3DVector>;
template class BezierCurve<EVector4>;

}  // namespace pimora
