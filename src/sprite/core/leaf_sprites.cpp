#include "sprite/core/leaf_sprites.h"

#include <cstdlib>

#include "engine/render3d/render_context.h"

namespace pimora {
namespace {

Rect BoundsOf(std::span<const Point> points) {
  Rect bounds;
  for (const Point point : points) bounds = bounds.Union(Rect::At(point, {1, 1}));
  return bounds;
}

}  // namespace

void EFilterSprite::SetFilterRect(const Rect& rect) {
  ChangeAppearance([&] { rect_ = rect; });
}

void EFilterSprite::SetToneLevels(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  SetToneLevelsEx({red}, {green}, {blue}, {alpha});
}

void EFilterSprite::SetToneLevels1(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  SetToneLevelsEx({red, kToneContrast}, {green, kToneContrast}, {blue, kToneContrast},
                  {alpha, kToneContrast});
}

void EFilterSprite::SetToneLevels2(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  SetToneLevelsEx({red, kToneOffset}, {green, kToneOffset}, {blue, kToneOffset},
                  {alpha, kToneOffset});
}

void EFilterSprite::SetToneLevelsEx(Tone red, Tone green, Tone blue, Tone alpha) {
  BuildToneTable(red_, red.parameter, red.type).Ignore();
  BuildToneTable(green_, green.parameter, green.type).Ignore();
  BuildToneTable(blue_, blue.parameter, blue.type).Ignore();
  BuildToneTable(alpha_, alpha.parameter, alpha.type).Ignore();
  InvalidateInParent();
}

void EFilterSprite::SetToneTables(const ToneTable& red, const ToneTable& green,
                                  const ToneTable& blue, const ToneTable& alpha) {
  red_ = red;
  green_ = green;
  blue_ = blue;
  alpha_ = alpha;
  InvalidateInParent();
}

void EFilterSprite::Draw(OXN_RENDER_CONTEXT& target) {
  const DrawTarget& surface = target.GetDrawContext().GetTarget();
  const Rect area = rect_.Intersection(surface.clip);
  if (surface.image == nullptr || area.IsEmpty()) return;
  if (const auto view = CreateSubImage(*surface.image, Box::From(area))) {
    ApplyToneTables(*view, *view, blue_, green_, red_, alpha_).Ignore();
  }
}

void EShapeSprite::SetColor(Pixel color) {
  ChangeAppearance([&] { color_ = color; });
}

void EShapeSprite::SetShapeTransparency(uint32_t transparency) {
  ChangeAppearance([&] { transparency_ = transparency; });
}

void EShapeSprite::SetDrawFlags(uint32_t flags) {
  ChangeAppearance([&] { draw_flags_ = flags; });
}

void ELineSprite::SetPoints(std::span<const Point> points) {
  ChangeAppearance([&] {
    points_.assign(points.begin(), points.end());
    bounds_ = BoundsOf(points_);
  });
}

void ELineSprite::Draw(OXN_RENDER_CONTEXT& target) {
  OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  for (size_t end = 1; end < points_.size(); ++end) {
    context.PrepareLine(points_[end - 1], points_[end], GetColor(), GetShapeTransparency(),
                        GetDrawFlags());
    context.FillShape();
  }
}

void ERectangleSprite::SetRect(const Rect& rect) {
  ChangeAppearance([&] { rect_ = rect; });
}

void ERectangleSprite::Draw(OXN_RENDER_CONTEXT& target) {
  OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  context.PrepareRectangle(rect_, GetColor(), GetShapeTransparency(), GetDrawFlags());
  context.FillShape();
}

void EEllipseSprite::SetCenter(Point center) {
  ChangeAppearance([&] { center_ = center; });
}

void EEllipseSprite::SetRadius(Size radii) {
  ChangeAppearance([&] { radii_ = radii; });
}

Rect EEllipseSprite::GetRectangle() const {
  const Point reach = {SaturateCoordinate(std::abs(int64_t{radii_.width})),
                       SaturateCoordinate(std::abs(int64_t{radii_.height}))};
  const Point corners[] = {center_ - reach, center_ + reach};
  return BoundsOf(corners);
}

void EEllipseSprite::Draw(OXN_RENDER_CONTEXT& target) {
  OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  context.PrepareEllipse(center_, radii_, GetColor(), GetShapeTransparency(), GetDrawFlags());
  context.FillShape();
}

void EPolygonSprite::SetPoints(std::span<const Point> points) {
  ChangeAppearance([&] {
    vertices_.clear();
    bounds_ = {};
    if (points.size() < 3) return;
    vertices_.assign(points.begin(), points.end());
    const Rect hull = BoundsOf(vertices_);
    bounds_ = hull.Translated({-1, -1}).Union(hull.Translated({1, 1}));
  });
}

void EPolygonSprite::Draw(OXN_RENDER_CONTEXT& target) {
  if (vertices_.empty()) return;
  OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  context.PreparePolygon(vertices_, GetColor(), GetShapeTransparency(), GetDrawFlags());
  context.FillShape();
}

}  // namespace pimora
