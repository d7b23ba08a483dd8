/*
 * Turns a line, rectangle, ellipse or polygon into one horizontal run of pixels per image line,
 * then paints those runs. Begin resets the state and settles the paint mode, a tracing call stores
 * the clipped runs, and Fill or Frame paints them whole or along the edge only. Runs include both
 * ends and sit on consecutive lines, so entry i of runs_ belongs to line first_line_ + i. All
 * painting passes through PaintRun, which does no clipping and relies on the tracing step for it.
 */
#include "image/raster/shape_draw.h"

#include <cmath>

#include "image/raster/pixel_ops.h"

namespace pimora {

void OXN_DRAW_CONTEXT::ShapeDraw::Begin(const DrawTarget& target, Point origin, Pixel color,
                                        uint32_t transparency, uint32_t flags) {
  runs_.clear();
  // BlendColor only appends to this buffer, so copies of the previous shape's color would survive
  // if it were not emptied here.
  color_line_.clear();
  target_ = target.image != nullptr ? *target.image : PIXImageBuffer();
  clip_ = target.clip;
  origin_ = origin;
  color_ = color;
  paint_ = Paint::kPlain;

  // Below 24 bits per pixel the blend flag has no effect: the invert flag is looked at next, and
  // without it the shape is painted plain.
  if ((flags & kShapeBlend) != 0 && target_.bits_per_pixel >= 24) {
    paint_ = Paint::kBlend;
    // The cast makes huge values negative, so 0xFFFFFFFF reads as -1 and clamps to 0, not to 256.
    const auto hidden =
        static_cast<uint32_t>(std::clamp(static_cast<int32_t>(transparency), 0, 256));
    // The color is faded once here, which is why the writer below is asked for without fading.
    color_ = pixel_ops::Scale(color, kInvisible - hidden);
    blend_writer_ = GetSpanKernels().select_writer(
        target_.HasAlpha() ? SpanBlend::kOver : SpanBlend::kOverColors, /*fades=*/false);
  } else if ((flags & kShapeInvert) != 0) {
    paint_ = Paint::kInvert;
    for (size_t channel = 0; channel < inversion_.size(); ++channel) {
      // Stretches 0..255 to 0..256: 127 stays 127, 128 becomes 129 and 255 becomes 256.
      const auto strength = static_cast<int32_t>((color >> (8 * channel)) & 0xFF);
      BuildToneTable(inversion_[channel], strength + (strength >> 7), kToneContrast).Ignore();
    }
  }
}

bool OXN_DRAW_CONTEXT::ShapeDraw::AddRun(int64_t y, int64_t left, int64_t right) {
  if (clip_.IsEmpty()) return false;
  // Before the first visible run a miss returns true and tracing goes on; after it, false ends the
  // trace. This suits shapes that never re-enter the clip, and it keeps the runs on consecutive
  // lines.
  if (right < clip_.left || left > clip_.right) return runs_.empty();
  if (runs_.empty()) first_line_ = static_cast<int32_t>(y);
  runs_.push_back({std::max(SaturateCoordinate(left), clip_.left),
                   std::min(SaturateCoordinate(right), clip_.right)});
  return true;
}

// Each line gets an equal share of the horizontal distance, and starts where the last one stopped.
void OXN_DRAW_CONTEXT::ShapeDraw::TraceLine(Point from, Point to) {
  from = from + origin_;
  to = to + origin_;
  if (from.y > to.y) std::swap(from, to);
  if (from.y > clip_.bottom || to.y < clip_.top) return;

  const auto distance = [](int64_t start, int64_t end) { return static_cast<double>(end - start); };
  // Both end lines count, hence the + 1. From (0,0) to (9,4) the slope is 9 / 5 = 1.8 and the runs
  // are 0-2, 3-4, 5-5, 6-7 and 8-9.
  const double slope = distance(from.x, to.x) / (distance(from.y, to.y) + 1);
  const int32_t top = std::max(from.y, clip_.top);
  // Lines above the clip are skipped in one step, by starting from the rounded x that the slope
  // reaches at the first visible line.
  int64_t previous = std::llrint(from.x + distance(from.y, top) * slope);
  auto x = static_cast<double>(previous);

  for (int32_t y = top; y <= std::min(to.y, clip_.bottom); ++y) {
    x += slope;
    const int64_t next = std::llrint(x);
    int64_t start = previous;
    // Starts one pixel past the previous end, in the direction of travel. Without sideways
    // movement the column is repeated, so a vertical line has no gaps.
    if (y != top && next != previous) start += next > previous ? 1 : -1;
    if (!AddRun(y, std::min(start, next), std::max(start, next))) break;
    previous = next;
  }
}

void OXN_DRAW_CONTEXT::ShapeDraw::TraceRectangle(const Rect& rect) {
  const Rect ordered = {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                        std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
  const Rect visible = ordered.Translated(origin_).Intersection(clip_);
  if (visible.IsEmpty()) return;
  first_line_ = visible.top;
  runs_.assign(static_cast<size_t>(visible.Height()), {visible.left, visible.right});
}

void OXN_DRAW_CONTEXT::ShapeDraw::TraceEllipse(Point center, Size radii) {
  center = center + origin_;
  const int64_t reach = std::abs(int64_t{radii.height});
  const double radius_x = std::fabs(static_cast<double>(radii.width));
  const auto radius_y = static_cast<double>(reach);
  const int64_t bottom = std::min<int64_t>(center.y + reach, clip_.bottom);

  for (int64_t y = std::max<int64_t>(center.y - reach, clip_.top); y <= bottom; ++y) {
    // Measured at the line's edge that is nearer the centre, so the tips are not single pixels.
    const double distance = std::max(std::fabs(static_cast<double>(y - center.y)) - 0.5, 0.0);
    // A height of 0 would divide by zero and is drawn as a flat line instead. Radii of 4 by 2 give
    // half widths of 3, 4, 4, 4 and 3.
    const int64_t half_width = std::llrint(
        reach == 0 ? radius_x
                   : std::sqrt(radius_y * radius_y - distance * distance) * (radius_x / radius_y));
    if (!AddRun(y, center.x - half_width, center.x + half_width)) break;
  }
}

void OXN_DRAW_CONTEXT::ShapeDraw::TracePolygon(std::span<const Point> points) {
  outline_.clear();
  for (const Point point : points) {
    const Point placed = point + origin_;
    outline_.push_back({static_cast<float>(placed.x), static_cast<float>(placed.y)});
  }
  // On failure runs_ stays empty from Begin, so Fill and Frame paint nothing and still return
  // true.
  if (!ScanConvertPolygon(outline_spans_, clip_, outline_)) return;

  first_line_ = outline_spans_.first;
  for (const OXN_SPAN& span : outline_spans_.spans) {
    runs_.push_back(
        {std::min(span.NearestLeft(), clip_.right), std::min(span.NearestRight(), clip_.right)});
  }
}

bool OXN_DRAW_CONTEXT::ShapeDraw::CanPaint() const {
  // Inversion changes three separate bytes per pixel, which shallower targets lack. A shape with
  // no visible runs still counts as painted.
  return runs_.empty() || paint_ != Paint::kInvert || target_.bits_per_pixel >= 24;
}

bool OXN_DRAW_CONTEXT::ShapeDraw::Fill() {
  if (!CanPaint()) return false;
  int32_t y = first_line_;
  for (const Run run : runs_) PaintRun(y++, run);
  return true;
}

// On each side a line paints from its own end to just short of the previous line's, which leaves
// no gaps. No pixel is painted twice: that would show when blending, and undo an inversion.
bool OXN_DRAW_CONTEXT::ShapeDraw::Frame() {
  if (!CanPaint()) return false;
  // With an end at 5, a previous end at 9 gives 5-8, one at 3 gives 4-5, and one at 5 gives just
  // 5.
  const auto bridge = [](int32_t end, int32_t previous_end) -> Run {
    return {std::min(end, previous_end + 1), std::max(end, previous_end - 1)};
  };
  for (size_t index = 0; index < runs_.size(); ++index) {
    const int32_t y = first_line_ + static_cast<int32_t>(index);
    if (index == 0) {
      PaintRun(y, runs_[0]);
      continue;
    }
    const Run left = bridge(runs_[index].left, runs_[index - 1].left);
    const Run right = bridge(runs_[index].right, runs_[index - 1].right);
    // The last line is painted whole to close the shape. Elsewhere, pieces that overlap are merged
    // so that their shared pixels are painted once.
    if (index + 1 == runs_.size() || right.left <= left.right) {
      PaintRun(y, {left.left, right.right});
    } else {
      PaintRun(y, left);
      PaintRun(y, right);
    }
  }
  return true;
}

void OXN_DRAW_CONTEXT::ShapeDraw::PaintRun(int32_t y, Run run) {
  const auto count = static_cast<size_t>(run.right - run.left + 1);
  switch (paint_) {
    case Paint::kPlain:
      return StoreColor(y, run);
    case Paint::kBlend:
      return BlendColor(target_.Address(run.left, y), count);
    case Paint::kInvert:
      return Invert(target_.Address(run.left, y), count);
  }
}

void OXN_DRAW_CONTEXT::ShapeDraw::StoreColor(int32_t y, Run run) const {
  if (target_.bits_per_pixel == 32) {
    uint8_t* line = target_.Line(y);
    const Pixel color = color_;
    for (ptrdiff_t x = run.left; x <= run.right; ++x) StorePixel32(line + 4 * x, color);
  } else if (target_.bits_per_pixel != 4) {
    for (int32_t x = run.left; x <= run.right; ++x) SetImagePixel(target_, x, y, color_);
  }
}

void OXN_DRAW_CONTEXT::ShapeDraw::BlendColor(uint8_t* address, size_t count) {
  if (target_.bits_per_pixel == 32) {
    // Grows to the widest run so far. Every entry holds the same color, so shorter runs just use
    // the front part.
    if (color_line_.size() < count) color_line_.resize(count, color_);
    return blend_writer_(address, reinterpret_cast<const uint8_t*>(color_line_.data()), count, {});
  }
  for (; count > 0; --count, address += 3) {
    StorePixel24(address, pixel_ops::Over::Apply(color_, LoadPixel24(address)));
  }
}

void OXN_DRAW_CONTEXT::ShapeDraw::Invert(uint8_t* address, size_t count) const {
  for (; count > 0; --count, address += target_.bits_per_pixel / 8) {
    // Covers three channels only, so the fourth byte of a 32-bit pixel keeps its value.
    for (size_t channel = 0; channel < inversion_.size(); ++channel) {
      address[channel] = inversion_[channel][address[channel]];
    }
  }
}

}  // namespace pimora
