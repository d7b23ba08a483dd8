/*
 * Turns a request for an image draw into a chosen routine: it copies the headers, finds what is
 * visible, then decides how the pixels are moved. Placement is either upright, a rectangle at
 * whole pixels, or transformed, a list of spans with a 16.16 walk through the source. Block
 * routines are tried first, and what they refuse goes to the span pipeline. The flags are
 * rewritten along the way, so each step depends on those before it. Palettes and coverage tables
 * share colors_.
 */
#include <cmath>

#include "image/raster/block_routines.h"
#include "image/raster/image_draw.h"

namespace pimora {
namespace {

constexpr int64_t kOne = 0x10000;  // In 16.16.

// Anything smaller is float noise, and must not push a sprite off the upright path.
constexpr float kNegligible = 1.0F / kOne;

// 8192 source pixels for each target pixel. It keeps every position on a walk within 64 bits.
constexpr double kLargestStep = 1 << 29;

bool IsIdentity(const AffineAxes& axes) {
  return std::fabs(axes.m0 - 1) < kNegligible && std::fabs(axes.m1) < kNegligible &&
         std::fabs(axes.m2) < kNegligible && std::fabs(axes.m3 - 1) < kNegligible;
}

bool IsSmooth(uint32_t flags) { return (flags & (kDrawSmooth | kDrawNoSmooth)) == kDrawSmooth; }

bool NeedsSampling(const ESpriteDrawParam& param) {
  // The low 16 bits are the fraction: 0x18000 is 1.5. Without smoothing such a position is
  // rounded, and the draw can stay upright.
  const bool between_pixels =
      (param.flags & kDrawFixedPoint) != 0 && ((param.x | param.y) & (kOne - 1)) != 0;
  return (param.flags & kDrawPolygon) != 0 || (between_pixels && IsSmooth(param.flags)) ||
         (param.matrix != nullptr && !IsIdentity(*param.matrix));
}

// A coordinate of the draw in 16.16, with the origin added.
int64_t FixedPosition(int32_t value, int32_t origin, uint32_t flags) {
  // The origin is in whole pixels, the value already in 16.16: 10 and 0x18000 give 0xB8000, or
  // 11.5. kOne is 64-bit, so the product cannot overflow.
  if ((flags & kDrawFixedPoint) != 0) return origin * kOne + value;
  return SaturateCoordinate(int64_t{origin} + value) * kOne;
}

// (value * step) >> 16, without forming the whole product.
int64_t MultiplyFixed(int64_t value, int64_t step) {
  // Whole part and fraction are multiplied apart. For -0.5 times 2.0 the whole part is -1 and the
  // fraction 0x8000, which gives -131072 + 65536 = -65536, or -1.0.
  return (value >> 16) * step + (((value & (kOne - 1)) * step) >> 16);
}

// Where a source of `size` lands. Each side is one target pixel short, because spans include both
// their ends.
std::array<PointF, 4> Parallelogram(double x, double y, const AffineAxes& axes, Size size) {
  // The reciprocal is the source length of one target pixel. A width of 10 at scale 2 gives 9.5,
  // which lands on 0 to 19, twenty pixels.
  const double across = size.width - 1 / std::hypot(double{axes.m0}, double{axes.m1});
  const double down = size.height - 1 / std::hypot(double{axes.m2}, double{axes.m3});
  const auto corner = [&](double along_x, double along_y) {
    return PointF{static_cast<float>(x + along_x * axes.m0 + along_y * axes.m2),
                  static_cast<float>(y + along_x * axes.m1 + along_y * axes.m3)};
  };
  return {corner(0, 0), corner(across, 0), corner(across, down), corner(0, down)};
}

// An image with alpha is always composed onto a target that could not keep the alpha.
uint32_t AdjustBlendFlag(uint32_t flags, const PIXImageBuffer& source,
                         const PIXImageBuffer& target) {
  if ((flags & kDrawEffectMask) == kEffectColorKey) return flags | kDrawBlend;
  if (source.HasAlpha()) return target.HasAlpha() ? flags : flags | kDrawBlend;
  const bool has_holes = source.bits_per_pixel == 8 && source.HasTransparentIndex();
  // Dropping the flag for an opaque source lets SelectBlockRoutine choose a plain copy, which it
  // refuses to a draw that blends.
  return has_holes || (flags & kDrawTransformed) != 0 ? flags : flags & ~kDrawBlend;
}

}  // namespace

ZAMError OXN_DRAW_CONTEXT::ImageDraw::Prepare(ESpriteDrawParam param, const DrawTarget& target,
                                              Point origin) {
  routine_ = Routine::kNothing;
  if (param.transparency >= kInvisible) return zamErrSuccess;
  if ((param.flags & kDrawPolygon) != 0 && param.vertices.size() < 3) return zamErrInvalidParam;
  if (target.image == nullptr || param.image == nullptr) return zamErrGeneral;

  if (target.second == nullptr) param.flags &= ~kDrawDepthTest;
  if (NeedsSampling(param)) param.flags |= kDrawTransformed;
  target_ = *target.image;
  source_ = *param.image;
  depth_.reset();
  if ((param.flags & kDrawDepthTest) != 0) depth_ = *target.second;
  transparency_ = param.transparency;
  smooth_ = IsSmooth(param.flags);

  const bool visible = (param.flags & kDrawTransformed) != 0
                           ? PlaceTransformed(param, target.clip, origin)
                           : PlaceUpright(param, target.clip, origin);
  // Visibility is settled before formats, so a draw that is wholly clipped away succeeds even
  // where its formats could not be drawn.
  if (!visible) return zamErrSuccess;

  if ((param.flags & kDrawCoverage) == 0) {
    param.flags = AdjustBlendFlag(param.flags, source_, target_);
    if (SelectBlockRoutine(param)) return zamErrSuccess;
    if (source_.bits_per_pixel == 8) LoadPalette(/*for_pipeline=*/true);
    return SelectPipeline(param);
  }

  if (source_.bits_per_pixel != 8) return zamErrGeneral;
  const bool adds = (param.flags & kDrawBlend) == 0;
  LoadCoverageColors({param.dim_color, param.light_color, param.transparency, adds});
  if (SelectBlockRoutine(param)) return zamErrSuccess;
  // Both kinds of mask are composed. An adding one differs in its colours, whose alpha byte
  // LoadCoverageColors has cleared.
  param.flags |= kDrawBlend;
  param.transparency = 0;  // It is in the colours.
  return SelectPipeline(param);
}

bool OXN_DRAW_CONTEXT::ImageDraw::PlaceUpright(const ESpriteDrawParam& param, const Rect& clip,
                                               Point origin) {
  // What the rectangle holds of the source lands at the position, as it does when transformed:
  // a rectangle that reaches past the source's top-left corner does not move the picture.
  const Rect wanted = param.source_rect != nullptr ? *param.source_rect : source_.Bounds();
  const Rect part = wanted.Intersection(source_.Bounds());
  const auto place = [&](int32_t value, int32_t offset) {
    // Half a pixel rounds up: 1.5 goes to 2 and -1.5 to -1.
    return SaturateCoordinate((FixedPosition(value, offset, param.flags) + kOne / 2) >> 16);
  };
  const Point position = {place(param.x, origin.x), place(param.y, origin.y)};

  const std::optional<Box> visible = ClipImageRectangle(&clip, &part, position, nullptr);
  if (!visible) return false;
  source_part_ = *visible;
  // What the clip cut off at the left and top moves the corner by as much: with the part starting
  // at 4, the visible box at 9 and the position at 20, it lands at 25.
  corner_ = position + (Point{visible->x, visible->y} - part.Corner());
  return true;
}

bool OXN_DRAW_CONTEXT::ImageDraw::PlaceTransformed(const ESpriteDrawParam& param, const Rect& clip,
                                                   Point origin) {
  const AffineAxes axes = param.matrix != nullptr ? *param.matrix : AffineAxes();
  const double determinant = double{axes.m0} * axes.m3 - double{axes.m1} * axes.m2;
  // A matrix that flattens the picture has no usable inverse. Scales of 0.01 and 0.001 give
  // 0.00001, below 1 / 65536, and nothing is drawn.
  if (!std::isfinite(determinant) || std::fabs(determinant) < kNegligible) return false;

  Rect part = source_.Bounds();
  if (param.source_rect != nullptr) part = part.Intersection(*param.source_rect);
  if (part.IsEmpty()) return false;
  source_part_ = Box::From(part);

  const int64_t x = FixedPosition(param.x, origin.x, param.flags);
  const int64_t y = FixedPosition(param.y, origin.y, param.flags);
  if ((param.flags & kDrawPolygon) != 0) {
    outline_.clear();
    for (const PointF vertex : param.vertices) {
      outline_.push_back(
          {vertex.x + static_cast<float>(origin.x), vertex.y + static_cast<float>(origin.y)});
    }
  } else {
    const auto corners = Parallelogram(static_cast<double>(x) / kOne, static_cast<double>(y) / kOne,
                                       axes, part.Dimensions());
    outline_.assign(corners.begin(), corners.end());
  }
  // Clipping the outline itself would move its edge pixels, and then a picture repainted in pieces
  // would differ from one painted whole.
  if (!ScanConvertPolygon(spans_, target_.Bounds(), outline_)) return false;
  // Dropping whole lines does not move the ends of those that remain. The clip's left and right
  // are not applied to the spans here, so clip_ keeps them.
  spans_.KeepLines(clip.top, clip.bottom);
  if (spans_.IsEmpty()) return false;
  clip_ = clip;

  // Gives an entry of the inverse matrix in 16.16. At scale 2 the determinant is 4 and the factor
  // 16384, so step_x is 2 * 16384 = 32768, half a source pixel for each target pixel. The clamp
  // comes before the rounding, so that llrint gets a value in range.
  const auto inverse = [scale = kOne / determinant](float entry) -> int64_t {
    return std::llrint(std::clamp(entry * scale, -kLargestStep, kLargestStep));
  };
  walk_.step_x = inverse(axes.m3);
  walk_.step_y = inverse(-axes.m1);
  line_step_x_ = inverse(-axes.m2);
  line_step_y_ = inverse(axes.m0);
  // Taken after the trimming, since the walk has to begin on the first line that is left. With the
  // picture at x = 10.0 and scale 2, walk_.x on its top line is -10 * 32768 = -327680, or -5.0,
  // and comes to 0 at column 10, where the source's left edge belongs.
  const int64_t down = spans_.first * kOne - y;
  walk_.x = MultiplyFixed(down, line_step_x_) - MultiplyFixed(x, walk_.step_x);
  walk_.y = MultiplyFixed(down, line_step_y_) - MultiplyFixed(x, walk_.step_y);
  return true;
}

bool OXN_DRAW_CONTEXT::ImageDraw::SelectBlockRoutine(const ESpriteDrawParam& param) {
  if ((param.flags & kDrawTransformed) != 0) return false;
  const bool plain = (param.flags & (kDrawEffectMask | kDrawModeMask)) == 0;
  const bool blends = (param.flags & kDrawBlend) != 0;

  if ((param.flags & kDrawCoverage) != 0) {
    if (!target_.IsTrueColor()) return false;
    // Effects, modes and depth reach a mask only where it is composed with an alpha channel.
    const bool with_alpha = target_.HasAlpha() || (blends && target_.bits_per_pixel == 32);
    if (with_alpha && (!plain || depth_)) return false;
    routine_ = Routine::kComposeCoverage;
  } else if (!plain) {
    return false;
  } else if (source_.bits_per_pixel == 8 && target_.bits_per_pixel == 8) {
    routine_ = source_.HasTransparentIndex() ? Routine::kCopyIndexes : Routine::kCopy;
  } else if (source_.bits_per_pixel == 8 && target_.IsTrueColor()) {
    LoadPalette(/*for_pipeline=*/false);
    routine_ = Routine::kExpandPalette;
  } else {
    // A plain copy would turn the source's unused byte into the target's alpha, so such a draw is
    // left to the pipeline.
    const bool gains_alpha =
        target_.bits_per_pixel == 32 && target_.HasAlpha() && !source_.HasAlpha();
    if (source_.bits_per_pixel != target_.bits_per_pixel || gains_alpha) return false;
    if (param.transparency > 0 || blends || depth_) return false;
    routine_ = Routine::kCopy;
  }
  return true;
}

ZAMError OXN_DRAW_CONTEXT::ImageDraw::SelectPipeline(const ESpriteDrawParam& param) {
  const bool transformed = (param.flags & kDrawTransformed) != 0;
  if (target_.bits_per_pixel != 8 && !target_.IsTrueColor()) {
    if (transformed) return zamErrGeneral;
    routine_ = Routine::kConvertFormat;
    return zamErrSuccess;
  }
  if (!SpanReader::Supports(source_) || !composer_.Select(param, source_, target_)) {
    return zamErrGeneral;
  }
  routine_ = transformed ? Routine::kSampledSpans : Routine::kLines;
  return zamErrSuccess;
}

void OXN_DRAW_CONTEXT::ImageDraw::LoadPalette(bool for_pipeline) {
  // colors_ is about to be overwritten. Without the reset, the next mask with the old colours
  // would be drawn with this palette.
  coverage_.reset();
  block_routines::ReadPalette(colors_, source_);
  if (!for_pipeline) return;
  // Opacity first, then the hole: the other order would turn the transparent entry into opaque
  // black.
  for (Pixel& color : colors_) color |= kAlphaMask;
  if (source_.HasTransparentIndex() && source_.transparent_index < colors_.size()) {
    colors_[source_.transparent_index] = 0;
  }
}

void OXN_DRAW_CONTEXT::ImageDraw::LoadCoverageColors(const CoverageColors& wanted) {
  // An empty coverage_ equals no set of colours, so the table is built on first use and again
  // after LoadPalette.
  if (coverage_ == wanted) return;
  coverage_ = wanted;
  block_routines::BuildCoverageTable(colors_, wanted.dim, wanted.light, wanted.transparency);
  if (!wanted.adds) return;
  for (Pixel& color : colors_) color &= kColorMask;
}

}  // namespace pimora
