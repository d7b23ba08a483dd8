/*
 * Draws an image through a grid whose points have been moved. Derived classes fill points_, base_
 * and current_, and MeshEffect::Draw pairs the points of base_ and current_ by index, so both must
 * hold points_.width * points_.height entries, row by row. RippleEffect works out current_ from
 * sine rings, while MeshWarpEffect blends two neighbouring key meshes. Each new degree starts
 * again from unmoved data, so no error builds up and the degree may go backwards.
 */
#include "host/graphics/effects/mesh_effects.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/math/rounding.h"
#include "engine/render3d/render_context.h"
#include "sprite/core/draw_geometry.h"

namespace pimora {
namespace {

constexpr int32_t kDefaultCellSide = 16;
// A ring is eight cells wide.
constexpr double kRadiansPerCell = 0.7853981633974475;

using Triangle = std::array<PointF, 3>;

// Rounds up, so that a remainder gets a cell too: 100 pixels in cells of 16 give 115 / 16 = 7.
// `cell_side` must be above zero.
int32_t CellsAcross(int32_t length, int32_t cell_side) {
  return static_cast<int32_t>((int64_t{length} + cell_side - 1) / cell_side);
}

// Brings the sprite's position to whole-pixel units, whether or not it is stored as fixed point,
// because the grid points are in pixels.
AffineTransform PlacementOf(const ESpriteDrawParam& draw) {
  const float unit = (draw.flags & kDrawFixedPoint) ? kFixedOne : 1;
  return {draw.matrix != nullptr ? *draw.matrix : AffineAxes{},
          {static_cast<float>(draw.x) / unit, static_cast<float>(draw.y) / unit}};
}

// Compares bounding boxes, with a pixel to spare for rounding. It may keep a triangle that does
// not touch the area, which only costs time.
bool LiesOutside(const Triangle& corners, const Rect& area) {
  const auto [left, right] = std::minmax({corners[0].x, corners[1].x, corners[2].x});
  const auto [top, bottom] = std::minmax({corners[0].y, corners[1].y, corners[2].y});
  return right < area.left - 1.0 || left > area.right + 1.0 || bottom < area.top - 1.0 ||
         top > area.bottom + 1.0;
}

// `draw` is a copy, so the sprite's own parameters stay as they are. The transform maps the source
// triangle onto the target, and the target's corners go along as the polygon to fill. A triangle
// without a solution is skipped.
void DrawTriangle(OXN_DRAW_CONTEXT& context, ESpriteDrawParam draw, const Triangle& target,
                  const Triangle& source) {
  const std::optional<AffineTransform> transform = SolveAffineFromTriangles(target, source);
  if (!transform) return;
  // The offset is always handed over as fixed point, whatever the sprite uses, to keep its
  // fraction; whole pixels would shift neighbouring triangles against each other.
  draw.flags |= kDrawPolygon | kDrawFixedPoint;
  draw.x = RoundFloatToInt(transform->offset.x * kFixedOne);
  draw.y = RoundFloatToInt(transform->offset.y * kFixedOne);
  draw.matrix = &transform->axes;
  draw.vertices = target;
  context.DrawImage(draw);
}

struct KeyPosition {
  int64_t frame;
  double progress;  // Towards the next frame.
};

// Finds the key frame at or before the degree. With 4 frames there are 3 spans of 85 degrees:
// degree 100 gives frame 300 / 256 = 1 and progress (100 - 85) / 85, about 0.18. Negative degrees
// count as 0.
KeyPosition LocateDegree(int32_t degree, int32_t frame_count) {
  const int64_t spans = frame_count - 1;
  const int64_t scaled = spans * std::max(degree, 0);
  const int64_t frame = scaled / kFullDegree;
  // Also catches a single frame, where `spans` is 0 and the division below would fail.
  if (frame >= spans) return {spans, 0};

  // A span has a whole number of degrees, unless there are more spans than degrees.
  const int64_t span_degrees = kFullDegree / spans;
  if (span_degrees == 0) return {frame, static_cast<double>(scaled % kFullDegree) / kFullDegree};
  const auto into_span = static_cast<double>(std::max(degree, 0) - span_degrees * frame);
  // The whole-number span can be too short: with 8 frames it is 36 degrees, and degree 255 lies 39
  // into the last one, so the progress is held at 1.
  return {frame, std::min(into_span / static_cast<double>(span_degrees), 1.0)};
}

// Each point counts as a square of 3 by 3 pixels around it, which leaves room for rounding. No
// points give an empty rectangle.
Rect BoundsOf(std::span<const PointF> points) {
  Rect hull;
  for (const PointF point : points) {
    const Point pixel = {RoundFloatToInt(point.x), RoundFloatToInt(point.y)};
    hull = hull.Union(Rect::At(pixel - Point{1, 1}, {3, 3}));
  }
  return hull;
}

}  // namespace

// Returns one more point than cells in each direction. The spacing is stretched or shrunk to fit:
// 100 pixels in 7 cells give points about 14.3 apart, with the last on the edge. Zero cells give a
// single point instead of a division by zero.
std::vector<PointF> MakeRegularGrid(Size area, Size cells) {
  const float width = static_cast<float>(area.width) / static_cast<float>(std::max(cells.width, 1));
  const float height =
      static_cast<float>(area.height) / static_cast<float>(std::max(cells.height, 1));
  std::vector<PointF> grid;
  for (int32_t row = 0; row <= cells.height; ++row) {
    for (int32_t column = 0; column <= cells.width; ++column) {
      grid.push_back({static_cast<float>(column) * width, static_cast<float>(row) * height});
    }
  }
  return grid;
}

void MeshEffect::Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer&, int32_t) {
  if (current_.empty()) return;
  OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  const ESpriteDrawParam& draw = sprite_.GetDrawParam();
  // The clip is moved by the origin into the coordinates in which the triangles are drawn.
  const Rect visible = context.GetTarget().clip.Translated(-context.GetOrigin());
  std::vector<PointF> placed(current_.size());
  TransformPoints2D(PlacementOf(draw), placed, current_);

  const auto draw_triangle = [&](size_t a, size_t b, size_t c) {
    const Triangle corners = {placed[a], placed[b], placed[c]};
    if (LiesOutside(corners, visible)) return;
    DrawTriangle(context, draw, corners, {base_[a], base_[b], base_[c]});
  };
  const auto stride = static_cast<size_t>(points_.width);
  // The last row of points starts no cells, and neither does the last point of a row. With 8
  // points to a row, cell 0 becomes the triangles 0, 1, 8 and 9, 1, 8, which share the diagonal
  // from 1 to 8.
  for (size_t row_start = 0; row_start + stride < placed.size(); row_start += stride) {
    for (size_t corner = row_start; corner + 1 < row_start + stride; ++corner) {
      draw_triangle(corner, corner + 1, corner + stride);
      draw_triangle(corner + stride + 1, corner + 1, corner + stride);
    }
  }
}

// Ripples

RippleEffect::RippleEffect(const ESpriteServer& sprite, const EffectParam& param, int32_t degree)
    : MeshEffect(sprite, param) {
  const Size area = {sprite.GetWidth(), sprite.GetHeight()};
  const int32_t cell_side = param.nMeshSize > 0 ? param.nMeshSize : kDefaultCellSide;
  const Size cells = {CellsAcross(area.width, cell_side), CellsAcross(area.height, cell_side)};
  points_ = {cells.width + 1, cells.height + 1};
  base_ = MakeRegularGrid(area, cells);
  // Needs points_ and base_, so it comes last.
  Displace(degree);
}

void RippleEffect::SetDegree(int32_t degree) {
  if (param_.type == EffectType::kWaveCircle) Displace(degree);
}

// Distances are counted in cells from the middle of the grid. With nFrequency 16, degree 128 gives
// a reach of 8 cells, and a point 6 cells out has a swing of sin(2 * pi / 4) = 1, so it moves
// outwards by the full nShakingWidth.
void RippleEffect::Displace(int32_t degree) {
  const double reach = static_cast<double>(degree) / kFullDegree * param_.nFrequency;
  const int32_t last_column = points_.width - 1;
  const int32_t last_row = points_.height - 1;
  current_ = base_;
  auto point = current_.begin();
  for (int32_t row = 0; row <= last_row; ++row) {
    for (int32_t column = 0; column <= last_column; ++column, ++point) {
      const double x = column - last_column * 0.5;
      const double y = row - last_row * 0.5;
      const double radius = std::sqrt(x * x + y * y);
      // The middle point has no direction and would divide by zero. At the reach itself the sine
      // is 0, so the front of the rings joins the still part without a tear.
      if (radius == 0 || radius > reach) continue;

      // The border never moves inwards, which would uncover what lies below.
      const bool on_border = column == 0 || row == 0 || column == last_column || row == last_row;
      const double swing = std::sin((reach - radius) * kRadiansPerCell);
      if (on_border && swing < 0) continue;
      point->x += static_cast<float>(x / radius * param_.nShakingWidth * swing);
      point->y += static_cast<float>(y / radius * param_.nShakingWidth * swing);
    }
  }
}

// Key meshes

MeshWarpEffect::MeshWarpEffect(const ESpriteServer& sprite, KeyMeshes keys, int32_t degree)
    : MeshEffect(sprite, {.type = EffectType::kMeshWarp}), keys_(std::move(keys)) {
  // Read from keys_, since `keys` has been moved from.
  points_ = keys_.points;
  base_ = keys_.base;
  SetDegree(degree);
}

// `frames` holds the meshes one after another, each with as many points as base_.
// RTMSuperSprite::SetBlendDegree invalidates before and after this call, as bounds_ changes here.
void MeshWarpEffect::SetDegree(int32_t degree) {
  if (keys_.frame_count < 1) return;
  const auto [frame, progress] = LocateDegree(degree, keys_.frame_count);
  const size_t count = base_.size();
  const std::span<const PointF> keys =
      std::span(keys_.frames).subspan(static_cast<size_t>(frame) * count);
  current_.assign(keys.begin(), keys.begin() + std::ssize(base_));
  // At the last frame the progress is 0, and no mesh follows it that could be read.
  if (progress > 0) {
    for (size_t index = 0; index < count; ++index) {
      PointF& point = current_[index];
      point.x += static_cast<float>((keys[count + index].x - point.x) * progress);
      point.y += static_cast<float>((keys[count + index].y - point.y) * progress);
    }
  }
  bounds_ = BoundsOf(current_);
}

Rect MeshWarpEffect::GetRectangle() const {
  return bounds_.IsEmpty() ? Rect{} : TransformDrawRect(sprite_.GetDrawParam(), bounds_);
}

}  // namespace pimora
