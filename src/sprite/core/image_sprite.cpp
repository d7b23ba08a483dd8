/*
 * Keeps what is drawn for an image sprite in step with the parameters set by its callers. param_
 * is the source, and UpdateDrawParameters() derives placement_ from it: the draw block, its axes
 * and its bounds. Setters and image changes do their work inside ChangeAppearance(), and drawing
 * and the rectangle queries then read placement_. In 3D the result also depends on the screen and
 * the camera, so IsVisible() and the drawing methods derive it again first.
 */
#include "sprite/core/image_sprite.h"

#include <cmath>
#include <numbers>

#include "base/diagnostics/trace.h"
#include "base/math/matrix.h"
#include "base/math/rounding.h"
#include "engine/render3d/render_context.h"
#include "sprite/core/draw_geometry.h"
#include "sprite/core/sprite_server.h"

namespace pimora {
namespace {

constexpr float kNearestDepth = 1;
constexpr double kNegligible = 0.00001;
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;
// Clears the fraction of a 16.16 number, which rounds down for negative values too: -1.5 becomes
// -2.
constexpr int32_t kWholePixels = ~(kFixedOne - 1);
constexpr uint32_t kMaskFlags = kDrawBlend | kDrawCoverage;

bool IsFixedPoint(const SpriteParam& param) { return (param.nFlags & kDrawFixedPoint) != 0; }

bool IsIdentity(const AffineAxes& axes) {
  // m3 and m2 are checked by way of m0 and m1. The tolerance absorbs rounding in the computed
  // axes, so that a full turn still counts as no transformation.
  return std::fabs(axes.m0 - axes.m3) < kNegligible && std::fabs(axes.m1 - axes.m2) < kNegligible &&
         std::fabs(axes.m0 - 1) < kNegligible && std::fabs(axes.m1) < kNegligible;
}

// Also moves `position` from the rotation centre to the image's corner.
AffineAxes ComputeAxes(const SpriteParam& param, Point& position) {
  // An exact comparison will do here: values that are merely close take the general path, and
  // IsIdentity() judges the outcome.
  if (param.rHorzUnit == 1 && param.rVertUnit == 1 && param.rRevAngle == 0 &&
      param.rCrossingAngle == 90) {
    position = position - param.ptRevCenter;
    return {};
  }
  return ComputeAffineAxes(position, &param.ptRevCenter, param.rHorzUnit, param.rVertUnit,
                           param.rRevAngle, param.rCrossingAngle);
}

E3DVector SeenFrom(const SpriteCamera& camera, const E3DVector& point) {
  E3DMatrix view;
  view.RotateZ(static_cast<float>(std::sin(camera.roll)),
               static_cast<float>(std::cos(camera.roll)));
  view.TurnToDirection(camera.target - camera.position);
  // The camera is moved to the origin first, so that the turn happens around it. The z that comes
  // out is the depth by which Projected() divides.
  return view * (point - camera.position);
}

}  // namespace

// Placement

template <class Change>
void EImageSprite::ChangePlacement(Change change) {
  // The rebuild belongs inside the callback: when ChangeAppearance() regains control, placement_
  // already agrees with param_.
  ChangeAppearance([&] {
    change();
    UpdateDrawParameters();
  });
}

void EImageSprite::SetParameter(const SpriteParam& param) {
  ChangePlacement([&] { param_ = param; });
}

void EImageSprite::SetPosition(Point position) {
  ChangePlacement([&] { param_.ptDstPos = position; });
}

void EImageSprite::SetZOrder(float z) {
  ChangePlacement([&] { param_.rZOrder = z; });
}

void EImageSprite::SetZScale(float scale) {
  ChangePlacement([&] { param_.rZScale = scale; });
}

void EImageSprite::SetTransparency(uint32_t transparency) {
  // Axes and bounds do not depend on the transparency, so setting both copies saves a rebuild.
  ChangeAppearance([&] { param_.nTransparency = placement_.draw.transparency = transparency; });
}

// The flat placement that looks the same as this sprite's placement in 3D.
SpriteParam EImageSprite::Projected() const {
  // Perspective is computed in pixels; fixed-point positions are converted here and back again at
  // the end.
  const float unit = IsFixedPoint(param_) ? kFixedOne : 1;
  E3DVector point = {static_cast<float>(param_.ptDstPos.x) / unit,
                     static_cast<float>(param_.ptDstPos.y) / unit, param_.rZOrder};
  SpriteParam flat = param_;

  const E3DVector* const screen = ESprite::GetScreenPosition();
  if (screen != nullptr) {
    point -= {screen->x, screen->y, 0};
    if (const std::optional<SpriteCamera> camera = Get3DViewCamera()) {
      point = SeenFrom(*camera, point);
      // SeenFrom() turns only the position, so the image's own angle has to be turned as well. The
      // roll is in radians, the angle in degrees.
      flat.rRevAngle -= static_cast<float>(camera->roll * kDegreesPerRadian);
    } else {
      zamDebugTrace("Failed to Get3DViewCamera\n");
    }
  }

  flat.rZOrder = point.z;
  // Without a camera, a sprite at x 420 with depth 2 and rZScale 1, before a screen at x 320, is
  // drawn at 370 and half as large. Nearer than kNearestDepth the scale is 0 and the position
  // stays unprojected; IsVisible() hides such a sprite by the same limit. Without a screen
  // position only the size changes with depth.
  const float scale = point.z >= kNearestDepth ? param_.rZScale / point.z : 0;
  flat.rHorzUnit *= scale;
  flat.rVertUnit *= scale;
  if (point.z >= kNearestDepth) {
    if (screen != nullptr) point = point * scale + *screen;
    flat.ptDstPos = {RoundFloatToInt(point.x * unit), RoundFloatToInt(point.y * unit)};
  }
  return flat;
}

// Const, because placement_ is a cache that can be derived again at any time, which lets
// IsVisible() refresh it.
void EImageSprite::UpdateDrawParameters() const {
  const SpriteParam flat = IsPlaced3D() ? Projected() : param_;
  Point corner = flat.ptDstPos;
  placement_.axes = ComputeAxes(flat, corner);
  const bool transformed = !IsIdentity(placement_.axes);

  // From here on the position is 16.16, whichever way param_ holds it.
  if (!IsFixedPoint(flat)) corner = {ToFixed(corner.x), ToFixed(corner.y)};
  // An image that is neither transformed nor smoothed sits on whole pixels: 2.75 becomes 2.
  if (!transformed && (flat.nFlags & kDrawSmooth) == 0) {
    corner = {corner.x & kWholePixels, corner.y & kWholePixels};
  }

  // The matrix points into this sprite's own placement_. A copy of the block shares those axes, so
  // it must not outlive the sprite, and the next update changes what it sees.
  placement_.draw = {.flags = (flat.nFlags & ~kSpriteOwnFlags) | kDrawFixedPoint,
                     .x = corner.x,
                     .y = corner.y,
                     .image = GetImage(),
                     .dim_color = flat.rgbDimColor,
                     .light_color = flat.rgbLightColor,
                     .transparency = flat.nTransparency,
                     .z = flat.rZOrder,
                     .matrix = transformed ? &placement_.axes : nullptr,
                     .color_parameter = flat.rgbColorParam1};
  // Needs the finished draw block, and the size of the current image.
  placement_.bounds = TransformDrawRect(placement_.draw, {0, 0, GetWidth(), GetHeight()});
}

ESpriteDrawParam EImageSprite::GetStereoDrawParam(const ESpriteStereoView& view) const {
  const E3DVector* const screen = ESprite::GetScreenPosition();
  const double distance = screen != nullptr ? screen->z : view.zFocus;
  // The lower limit keeps the depth above 0 whenever there is a parallax.
  const double depth = std::max(param_.rZOrder + view.zOffset, 2 * std::fabs(view.xParallax));
  // Nothing moves at the focus distance, and nearer sprites shift against farther ones. With
  // distance and focus 100 and a parallax of 4, depth 200 gives a shift of 2 and depth 50 one of
  // -4.
  const double shift = distance * view.xParallax * (depth - view.zFocus) / (depth * view.zFocus);

  ESpriteDrawParam draw = placement_.draw;
  // Parallax and depth both 0 make the quotient not a number; the sprite then stays unshifted.
  if (std::isfinite(shift)) {
    draw.x = SaturateCoordinate(int64_t{draw.x} + RoundDoubleToInt(shift * kFixedOne));
  }
  if (!IsFixedPoint(param_)) draw.x &= kWholePixels;
  return draw;
}

Point EImageSprite::ParentToLocal(Point point) const {
  const auto in_pixels = [this](Point value) {
    return IsFixedPoint(param_) ? Point{FixedFloor(value.x), FixedFloor(value.y)} : value;
  };
  const AffineAxes& axes = placement_.axes;
  const double determinant = double{axes.m0} * axes.m3 - double{axes.m2} * axes.m1;
  // Axes that flatten the image have no inverse. With 0 in its place, each point maps to the
  // rotation centre.
  const double inverse = std::fabs(determinant) > kNegligible ? 1 / determinant : 0;

  // At scale 2, with position 100 and centre 10, a parent x of 120 is 20 away from the position,
  // so 10 in the image, and ends up at 20.
  const Point offset = point - in_pixels(param_.ptDstPos);
  const double x = offset.x;
  const double y = offset.y;
  return in_pixels(param_.ptRevCenter) +
         Point{RoundDoubleToInt(inverse * (axes.m3 * x - axes.m2 * y)),
               RoundDoubleToInt(inverse * (axes.m0 * y - axes.m1 * x))};
}

// The image

template <class Change>
void EImageSprite::ChangeImage(Change change) {
  ChangeAppearance([&] {
    // The attached image may be the source of the new one, so it is let go only afterwards.
    change();
    // attached_ holds on to a borrowed image only, and is empty for one that the sprite owns. The
    // placement is rebuilt after this because it takes the image's pointer and size, and
    // OnImageChanged() comes last so that it finds both up to date.
    attached_ = GetOwnership() == Ownership::kBorrowed ? ImageRef::Share(GetImage()) : nullptr;
    UpdateDrawParameters();
    OnImageChanged();
  });
}

void EImageSprite::AdaptFlagsToSharedImage() {
  if (GetImage() == nullptr) return;
  // Images with alpha are blended by it and grey ones serve as masks. Other formats leave the
  // flags as they are.
  if (GetImage()->format == kImageRgba) {
    param_.nFlags = (param_.nFlags & ~kDrawCoverage) | kDrawBlend;
  } else if (GetImage()->format == kImageGrey) {
    param_.nFlags |= kMaskFlags;
  }
}

void EImageSprite::ResetFlagsForNewImage() {
  if (GetImage() == nullptr) return;
  // Unlike attaching, a new image drops all earlier flags. That includes kDrawFixedPoint, so the
  // position is read as whole pixels from then on.
  param_.nFlags = 0;
  AdaptFlagsToSharedImage();
  if (GetImage()->format == kImageGrey) param_.rgbDimColor = param_.rgbLightColor = kColorMask;
}

void EImageSprite::AttachImage(PIXImageBuffer* buffer) {
  ChangeImage([&] {
    PIXImage::AttachImage(buffer);
    AdaptFlagsToSharedImage();
  });
}

void EImageSprite::CreateImageReference(const PIXImageBuffer* source, const Rect* rect) {
  ChangeImage([&] {
    PIXImage::CreateImageReference(source, rect);
    if (GetImage() != nullptr && GetImage()->format == kImageGrey) param_.nFlags = 0;
    AdaptFlagsToSharedImage();
  });
}

PIXImageBuffer* EImageSprite::CreateImage(uint32_t format, int32_t width, int32_t height,
                                          int32_t bits_per_pixel, uint32_t creation_flags) {
  ChangeImage([&] {
    PIXImage::CreateImage(format, width, height, bits_per_pixel, creation_flags);
    ResetFlagsForNewImage();
  });
  return GetImage();
}

PIXImageBuffer* EImageSprite::CopyImage(const PIXImageBuffer& source, uint32_t creation_flags) {
  ChangeImage([&] {
    PIXImage::CopyImage(source, creation_flags);
    ResetFlagsForNewImage();
  });
  return GetImage();
}

ZAMError EImageSprite::LoadImage(ZAMFileObject& file, const ImageProgress& progress) {
  ZAMError result;
  ChangeImage([&] {
    result = PIXImage::LoadImage(file, progress);
    // After a failed load the flags stay, but ChangeImage() still rebuilds the placement for
    // whatever image there is now.
    if (result.Succeeded()) ResetFlagsForNewImage();
  });
  return result;
}

void EImageSprite::DeleteImage() {
  ChangeImage([this] { PIXImage::DeleteImage(); });
}

// As a sprite

bool EImageSprite::IsVisible() const {
  if (IsPlaced3D()) {
    UpdateDrawParameters();
    // Written as a negation so that a depth that is not a number hides the sprite too.
    if (!(placement_.draw.z >= kNearestDepth)) return false;
  }
  return HasVisibleFlag() && param_.nTransparency < kInvisible;
}

Rect EImageSprite::GetViewRectangle(const ESpriteStereoView& view) const {
  if (GetImage() == nullptr) return {};
  // A stereo pair brings its own parallax, and is drawn unshifted.
  const Rect shifted = EImageSprite::TransformRect({0, 0, GetWidth(), GetHeight()}, &view);
  return GetImage()->IsDoubleWidth() ? shifted.Union(placement_.bounds) : shifted;
}

std::optional<Rect> EImageSprite::GetPlainlyCoveredRect() const {
  const ESpriteDrawParam& draw = placement_.draw;
  if (GetImage() == nullptr || !HasVisibleFlag() || draw.matrix != nullptr ||
      draw.transparency != 0 || (draw.flags & (kDrawEffectMask | kDrawModeMask)) != 0) {
    return std::nullopt;
  }
  const Size size = GetImage()->Dimensions();
  // At a fractional position the pixels at the ends are only partly covered, so just those count
  // that both roundings share: x 2.5 and width 10 give 2 to 12 and 3 to 13, hence 3 to 12.
  return Rect::At(DrawPositionFloor(draw), size)
      .Intersection(Rect::At(DrawPositionCeiling(draw), size));
}

std::optional<Rect> EImageSprite::GetOpaqueRectangle() const {
  const PIXImageBuffer* const image = GetImage();
  // Alpha, a key colour or a mask may let the background through, so none of these images can
  // promise to hide it.
  if (image == nullptr || image->HasAlpha() || image->HasTransparentIndex() ||
      image->format == kImageGrey) {
    return std::nullopt;
  }
  return GetPlainlyCoveredRect();
}

Rect EImageSprite::TransformRect(const Rect& rect, const ESpriteStereoView* view) const {
  return TransformDrawRect(view != nullptr ? GetStereoDrawParam(*view) : placement_.draw, rect);
}

void EImageSprite::DrawInPlace(OXN_RENDER_CONTEXT& target, const PIXImageBuffer* image) {
  if (image == nullptr) return;
  if (IsPlaced3D()) UpdateDrawParameters();

  // Most sprites are nowhere near the rectangle that is being repainted.
  OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  // The bounds are relative to the context's origin, the clip rectangle is not.
  const Rect reach = placement_.bounds.Translated(context.GetOrigin());
  if (reach.Intersection(context.GetTarget().clip).IsEmpty()) return;

  // Works on a copy, because `image` may be one half of a stereo pair while placement_ goes on
  // describing the sprite's own image.
  ESpriteDrawParam draw = placement_.draw;
  draw.image = image;
  context.DrawImage(draw);
}

void EImageSprite::Draw(OXN_RENDER_CONTEXT& target) { DrawInPlace(target, GetImage()); }

void EImageSprite::DrawWithView(OXN_RENDER_CONTEXT& target, const ESpriteStereoView& view) {
  const PIXImageBuffer* const image = GetImage();
  if (image == nullptr) return;
  if (!image->IsDoubleWidth()) {
    if (IsPlaced3D()) UpdateDrawParameters();
    // Images of single width are shifted for each view. A double one holds a picture per eye: eye
    // 0 draws the image itself, the other its second half, or nothing if there is no such view.
    target.GetDrawContext().DrawImage(GetStereoDrawParam(view));
  } else if (view.eye == 0) {
    DrawInPlace(target, image);
  } else if (const auto second_half = GetSecondHalfImageView(*image)) {
    DrawInPlace(target, &*second_half);
  }
}

}  // namespace pimora
