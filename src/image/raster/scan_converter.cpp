// Clips a polygon against the four sides of the clip, then walks down both sides of what is left.
#include <cmath>
#include <limits>

#include "image/raster/span_list.h"

namespace pimora {
namespace {

constexpr int64_t kOne = 0x10000;  // In 16.16.
constexpr int kColorBits = 7;      // Of the fraction that colours carry along an edge.

// Unscoped, so that the values can index Vertex::position directly.
enum Axis { kX, kY };

struct Vertex {
  std::array<float, 2> position;
  SpanColors colors;
  VertexVector vector;

  // Edges are walked in 16.16, while clipping compares the float position.
  int64_t Fixed(Axis axis) const { return std::llrint(double{position[axis]} * kOne); }
  int64_t Line() const { return Fixed(kY) >> 16; }
};

using Polygon = std::vector<Vertex>;

struct SpanEnd {
  int64_t x;  // 16.16.
  SpanColors colors;
  SpanVector vector;
};

// NaN gives 0.
int16_t RoundToWord(double value) {
  // std::clamp() would let a NaN through, and converting one to an integer has no defined result.
  return std::isnan(value) ? 0
                           : static_cast<int16_t>(std::lrint(std::clamp(value, -32768.0, 32767.0)));
}

uint8_t SaturateByte(int64_t value) {
  return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

// A zero vector is returned as it is, since dividing by its length would produce NaN.
VertexVector Normalized(VertexVector vector) {
  const float length =
      std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
  if (length > 0) {
    for (float& component : vector) component /= length;
  }
  return vector;
}

// The ends must lie on different sides of the bound, as ClipAxis() ensures. That keeps the divisor
// from being 0 and the share between 0 and 1.
Vertex Intersect(const Vertex& a, const Vertex& b, Axis axis, float bound) {
  const double share =
      (double{bound} - a.position[axis]) / (double{b.position[axis]} - a.position[axis]);
  // Clamped, because between far-apart ends the rounding error can exceed the nearer one.
  const auto between = [share](double from, double to) {
    return static_cast<float>(
        std::min(std::max(from + (to - from) * share, std::min(from, to)), std::max(from, to)));
  };

  Vertex cut = {
      {between(a.position[kX], b.position[kX]), between(a.position[kY], b.position[kY])}, {}, {}};
  // Set exactly, because a rounded result could fall just outside the bound that later steps rely
  // on.
  cut.position[axis] = bound;
  // The share in 1/128 steps. Halfway from colour 0 to 255 the weight is 64, which gives 255 * 64
  // >> 7 = 127.
  const int64_t weight = std::llrint(share * (1 << kColorBits));
  for (size_t i = 0; i < cut.colors.size(); ++i) {
    cut.colors[i] =
        SaturateByte(a.colors[i] + (((b.colors[i] - a.colors[i]) * weight) >> kColorBits));
  }
  for (size_t i = 0; i < cut.vector.size(); ++i) cut.vector[i] = between(a.vector[i], b.vector[i]);
  return cut;
}

// Sutherland-Hodgman against both bounds of one axis, which count as inside.
void ClipAxis(Polygon& out, const Polygon& in, Axis axis, float low, float high) {
  const auto side = [&](const Vertex& vertex) {
    return vertex.position[axis] < low ? -1 : vertex.position[axis] > high ? 1 : 0;
  };
  // `out` is emptied before `in` is read, so the two must be different polygons.
  out.clear();
  if (in.size() < 3) return;
  // Starting from the last vertex includes the edge that closes the polygon.
  const Vertex* from = &in.back();
  for (const Vertex& to : in) {
    if (side(*from) != side(to)) {
      // An edge that passes right across the band gets two cuts, in the direction of travel. From
      // -5 to 20 with bounds 0 and 10, it yields the cut at 0 and then the one at 10.
      for (const int outside : {side(*from), side(to)}) {
        if (outside != 0) out.push_back(Intersect(*from, to, axis, outside < 0 ? low : high));
      }
    }
    if (side(to) == 0) out.push_back(to);
    from = &to;
  }
}

// Takes the vertex's own values with no interpolation, for spans that end exactly on a vertex.
SpanEnd EndAt(const Vertex& vertex) {
  SpanEnd end = {vertex.Fixed(kX), vertex.colors, {}};
  for (size_t i = 0; i < end.vector.size(); ++i) {
    end.vector[i] = RoundToWord(double{vertex.vector[i]} * kSpanVectorOne);
  }
  return end;
}

// One side of the polygon, from its top vertex down.
class Chain {
 public:
  // `lower_` starts at the top vertex and no edge is set up yet. The first EndOn() must therefore
  // ask for a line below it, so that FindEdge() runs before `height_` is used as a divisor. A
  // stride of size - 1 steps backwards: with 5 vertices, (2 + 4) % 5 = 1.
  Chain(const Polygon& polygon, size_t top, bool forward, bool with_attributes)
      : polygon_(polygon),
        lower_(top),
        stride_(forward ? 1 : polygon.size() - 1),
        with_attributes_(with_attributes),
        last_line_(polygon[top].Line()) {}

  // Lines must come in order, and lie below the top vertex but not below the lowest.
  SpanEnd EndOn(int64_t line) {
    if (line > last_line_) FindEdge(line);
    const int64_t steps = line - first_line_;
    // Each line is sampled 1/65536 short of its upper boundary, so the share stays at least 0 and
    // below 1 on every line of the edge.
    const double share = (head_start_ + static_cast<double>(steps)) / height_;
    const Vertex& upper = polygon_[upper_];
    const Vertex& lower = polygon_[lower_];

    SpanEnd end = {upper_x_ + std::llrint(width_ * share), {}, {}};
    if (!with_attributes_) return end;
    for (size_t i = 0; i < end.colors.size(); ++i) {
      // The step was rounded when the edge was set up, so the error grows with each line and can
      // carry the colour past 0 or 255.
      end.colors[i] = SaturateByte((first_colors_[i] + color_steps_[i] * steps) >> kColorBits);
    }
    for (size_t i = 0; i < end.vector.size(); ++i) {
      const double value = upper.vector[i] + (double{lower.vector[i]} - upper.vector[i]) * share;
      end.vector[i] = RoundToWord(value * kSpanVectorOne);
    }
    return end;
  }

 private:
  // Passes over edges that cover no line or lead back up.
  void FindEdge(int64_t line) {
    // Ends because the line is not below the lowest vertex. Afterwards the lower vertex is on this
    // line or further down and the upper one is above it, so `height_` is greater than 0.
    while (line > last_line_) {
      upper_ = lower_;
      lower_ = (lower_ + stride_) % polygon_.size();
      last_line_ = polygon_[lower_].Line();
    }
    const Vertex& upper = polygon_[upper_];
    const Vertex& lower = polygon_[lower_];
    first_line_ = upper.Line() + 1;
    upper_x_ = upper.Fixed(kX);
    width_ = static_cast<double>(lower.Fixed(kX) - upper_x_);
    height_ = static_cast<double>(lower.Fixed(kY) - upper.Fixed(kY)) / kOne;
    // For an upper vertex at y = 2.5 the first line is 3 and this is just under 0.5.
    head_start_ = static_cast<double>(first_line_ * kOne - 1 - upper.Fixed(kY)) / kOne;

    if (!with_attributes_) return;
    for (size_t i = 0; i < color_steps_.size(); ++i) {
      const double step = (lower.colors[i] - upper.colors[i]) * (1 << kColorBits) / height_;
      // A very short edge can give a huge step, which is cut to a word here. The start below uses
      // the unrounded step, whose product with `head_start_` cannot exceed the whole colour
      // difference of 255 * 128.
      color_steps_[i] = RoundToWord(step);
      first_colors_[i] = (upper.colors[i] << kColorBits) + RoundToWord(step * head_start_);
    }
  }

  // Only referred to, so the polygon must stay unchanged while the chain is in use.
  const Polygon& polygon_;
  size_t upper_ = 0;
  size_t lower_;
  size_t stride_;
  bool with_attributes_;

  // The current edge.
  int64_t first_line_ = 0;
  int64_t last_line_;
  int64_t upper_x_ = 0;
  double width_ = 0;       // In 1/65536 of a pixel.
  double height_ = 0;      // In lines.
  double head_start_ = 0;  // From the upper vertex to just short of the first line.
  std::array<int32_t, 8> first_colors_ = {};
  std::array<int32_t, 8> color_steps_ = {};
};

void AddSpan(OXN_SPAN_LIST& list, const Rect& clip, SpanEnd left, SpanEnd right) {
  for (SpanEnd* end : {&left, &right}) {
    // The right limit is the last fraction of the last column: with clip.right at 99, x = 100.0
    // still ends in column 99.
    end->x = std::clamp(end->x, clip.left * kOne, clip.right * kOne + kLargestFraction);
  }
  // The winding of the polygon is not known, so the chain called left may run on the right. Whole
  // ends are swapped, which keeps colours and vectors with their x.
  if (right.x < left.x) std::swap(left, right);
  list.spans.push_back(
      {static_cast<int32_t>(left.x >> 16), static_cast<uint32_t>(left.x) & kLargestFraction,
       static_cast<int32_t>(right.x >> 16), static_cast<uint32_t>(right.x) & kLargestFraction,
       left.colors, right.colors, left.vector, right.vector});
}

// The span between the vertices that lie exactly on the top vertex's line, or that vertex alone.
void AddTopSpan(OXN_SPAN_LIST& list, const Rect& clip, const Polygon& polygon, const Vertex& top) {
  const Vertex* left = &top;
  const Vertex* right = &top;
  for (const Vertex& vertex : polygon) {
    if (vertex.Fixed(kY) != top.Line() * kOne) continue;
    if (vertex.position[kX] < left->position[kX]) left = &vertex;
    if (vertex.position[kX] > right->position[kX]) right = &vertex;
  }
  AddSpan(list, clip, EndAt(*left), EndAt(*right));
}

void Walk(OXN_SPAN_LIST& list, const Rect& clip, const Polygon& polygon, bool with_attributes) {
  // Needs a polygon that is not empty, which ScanConvertPolygon() has checked.
  const auto [top, bottom] = std::ranges::minmax_element(
      polygon, {}, [](const Vertex& vertex) { return vertex.Fixed(kY); });
  const int64_t top_line = top->Line();
  // The lowest vertex lies exactly on the top line's upper boundary, so the polygon has no height
  // and yields no spans.
  const bool flat = bottom->Fixed(kY) == top_line * kOne;
  if (flat || top_line > clip.bottom) return;

  const bool owns_top_line = top->Fixed(kY) == clip.top * kOne || bottom->Line() == top_line;
  const int64_t first = std::max<int64_t>(owns_top_line ? top_line : top_line + 1, clip.top);
  list.first = SaturateCoordinate(first);
  if (first == top_line) AddTopSpan(list, clip, polygon, *top);

  const auto top_index = static_cast<size_t>(top - polygon.begin());
  Chain left(polygon, top_index, /*forward=*/true, with_attributes);
  Chain right(polygon, top_index, /*forward=*/false, with_attributes);
  const int64_t last = std::min<int64_t>(bottom->Line(), clip.bottom);
  // A Chain cannot answer for the top vertex's own line, which AddTopSpan() has handled if it was
  // wanted.
  for (int64_t line = std::max(first, top_line + 1); line <= last; ++line) {
    AddSpan(list, clip, left.EndOn(line), right.EndOn(line));
  }
}

}  // namespace

bool ScanConvertPolygon(OXN_SPAN_LIST& list, const Rect& clip, std::span<const PointF> vertices,
                        std::span<const SpanColors> colors, std::span<const VertexVector> vectors) {
  // Cleared before any check, so a false result leaves the list without spans.
  list.spans.clear();
  if (clip.IsEmpty()) return false;

  // Kept for the thread, since a 3D frame comes here once for every triangle.
  thread_local Polygon polygon;
  thread_local Polygon half_clipped;
  polygon.clear();
  for (size_t i = 0; i < vertices.size(); ++i) {
    // One infinite or NaN coordinate rejects the whole polygon, as the clipping and fixed-point
    // steps need finite numbers.
    if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y)) return false;
    polygon.push_back({{vertices[i].x, vertices[i].y},
                       i < colors.size() ? colors[i] : SpanColors(),
                       i < vectors.size() ? Normalized(vectors[i]) : VertexVector()});
  }

  // The clip includes its last column and line, so the bounds in continuous coordinates lie one
  // further on.
  const float right = static_cast<float>(clip.right) + 1;
  ClipAxis(half_clipped, polygon, kY, static_cast<float>(clip.top),
           static_cast<float>(clip.bottom) + 1);
  ClipAxis(polygon, half_clipped, kX, static_cast<float>(clip.left), right);
  // What merely touches the right bound would otherwise be clamped into the last column.
  const auto is_inside = [right](const Vertex& vertex) { return vertex.position[kX] < right; };
  if (polygon.size() < 3 || std::ranges::none_of(polygon, is_inside)) return false;

  // Without attributes the chains skip interpolation and leave the colours and vectors at zero.
  Walk(list, clip, polygon, !colors.empty() || !vectors.empty());
  // Walk() may add nothing, for example for a flat polygon, so the list itself decides the result.
  return !list.IsEmpty();
}

}  // namespace pimora
