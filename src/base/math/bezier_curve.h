// Chains of cubic Bezier segments. Segment s uses the control points 3s to 3s + 3, so neighbours
// share an end point, and fewer than four points make no segment.
#pragma once

#include <cstddef>
#include <vector>

#include "base/math/vector.h"

namespace pimora {

// Turns a parameter over a whole curve of `point_count` points into one over its segment, and gives
// the index of that segment's first control point.
size_t FindBezierSegment(size_t point_count, double& parameter);

template <class Point>
class BezierCurve : public std::vector<Point> {
 public:
  using std::vector<Point>::vector;

  size_t GetCount() const { return this->size(); }
  void SetCount(size_t count) { this->resize(count); }

  // Grows the curve to hold the element.
  Point& ElementAt(size_t index);

  // Both leave `point` as it was when the segment does not exist. Parameters are not clamped.
  void GetBezierPoint(Point& point, double parameter, size_t segment) const;
  void Evaluate(Point& point, double parameter) const;

  // Two segments that pass through three keys. The factors scale the tangents: leaving the first
  // key, reaching and leaving the middle one, and reaching the last.
  void SetCurveThrough3(const Point& first, const Point& middle, const Point& last,
                        double leave_first, double reach_middle, double leave_middle,
                        double reach_last);

  // Continues smoothly from the key at `last_index` (at least 1) with one segment to `key`.
  void AppendCurveKey(const Point& key, double leave_last, double reach_key, size_t last_index);
};

extern template class BezierCurve<E3DVector>;
extern template class BezierCurve<EVector4>;

using E3DVectorArray = BezierCurve<E3DVector>;
using EVector4Array = BezierCurve<EVector4>;

}  // namespace pimora
