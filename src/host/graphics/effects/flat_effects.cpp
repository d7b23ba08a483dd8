/*
 * Draws the effects that leave an image flat: tiles that fill a view, changes of tone, and rows
 * that sway in a wave. Each first cuts its work down to the area being repainted. Tiles and waves
 * go through the draw context in sprite coordinates, whereas tones write straight into the
 * target's pixels and so must add the origin themselves. Only the tiles carry a position from step
 * to step; the other two work from the degree alone.
 */
#include "host/graphics/effects/flat_effects.h"

#include <cmath>

#include "base/math/rounding.h"
#include "engine/render3d/render_context.h"
#include "image/raster/image_filters.h"

namespace pimora {
namespace {

constexpr double kHalfWave = 3.14159265;

// Into (-period, 0].
int32_t WrapOffset(int64_t offset, int32_t period) {
  // With a period of 100, 130 becomes -70, -30 stays and 200 becomes 0. A first tile placed at the
  // result therefore begins at or before the edge and leaves no gap. The test also prevents a
  // division by zero.
  if (period <= 0) return 0;
  const int64_t rest = offset % period;
  return static_cast<int32_t>(rest > 0 ? rest - period : rest);
}

// The area being repainted, in the coordinates that sprites draw in.
Rect VisibleArea(const OXN_DRAW_CONTEXT& context) {
  return context.GetTarget().clip.Translated(-context.GetOrigin());
}

}  // namespace

// Tiles

void TileEffect::Step(int64_t intervals) {
  // The sum is made in 64 bits and wrapped at once, so the offset stays small however many
  // intervals have passed.
  offset_ = {WrapOffset(offset_.x + intervals * param_.ptSpeed.x, sprite_.GetWidth()),
             WrapOffset(offset_.y + intervals * param_.ptSpeed.y, sprite_.GetHeight())};
}

Rect TileEffect::GetRectangle() const {
  return Rect::At(FlatRectangle().Corner(), param_.sizeView);
}

void TileEffect::Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t) {
  OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  const Rect view = GetRectangle();
  const Rect area = view.Intersection(VisibleArea(context));
  if (area.IsEmpty() || image.Dimensions().IsEmpty()) return;

  // Starts at the last tile edge at or before the repainted area and not at the view, which saves
  // walking over hidden tiles. With a view at 0, an offset of -30, a width of 100 and an area from
  // 250, the wrapped distance is -80 and the first tile lies at 170.
  const int64_t left =
      int64_t{area.left} + WrapOffset(int64_t{view.left} + offset_.x - area.left, image.width);
  const int64_t top =
      int64_t{area.top} + WrapOffset(int64_t{view.top} + offset_.y - area.top, image.height);
  // The right and bottom edges belong to the area, hence `<=`. The counters have 64 bits so that a
  // step past the last tile cannot overflow.
  for (int64_t y = top; y <= area.bottom; y += image.height) {
    for (int64_t x = left; x <= area.right; x += image.width) {
      const Point corner = {SaturateCoordinate(x), SaturateCoordinate(y)};
      const Rect shown = Rect::At(corner, image.Dimensions()).Intersection(area);
      // The same piece seen from the tile's corner. In the example above the piece shown at 250
      // starts at column 80 of the image.
      const Rect part = shown.Translated(-corner);
      context.DrawImage({.x = shown.left,
                         .y = shown.top,
                         .image = &image,
                         .source_rect = &part,
                         .transparency = sprite_.GetTransparency()});
    }
  }
}

// Tones

bool ToneEffect::CoversImageArea() const {
  return sprite_.GetImage() != nullptr && sprite_.GetImage()->IsTrueColor();
}

void ToneEffect::Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image, int32_t degree) {
  const OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  const DrawTarget& surface = context.GetTarget();
  // The target's clip and pixels do not know the origin, so it is added here. The source is then
  // cut by the same rectangle moved back, which keeps the two pieces equal in size.
  const Rect placed = FlatRectangle().Translated(context.GetOrigin());
  const Rect shown = placed.Intersection(surface.clip);
  if (surface.image == nullptr || shown.IsEmpty()) return;
  const auto destination = CreateSubImage(*surface.image, Box::From(shown));
  const auto source = CreateSubImage(image, Box::From(shown.Translated(-placed.Corner())));
  if (!destination || !source) return;

  const EffectType type = param_.type;
  const bool brightens = type == EffectType::kFilterWhite || type == EffectType::kFilterLight;
  const bool adds = type == EffectType::kFilterLight || type == EffectType::kFilterDark;
  const int32_t level = std::clamp(degree, -kFullDegree, kFullDegree);
  ToneTable color;
  ToneTable alpha;
  // White and light raise the tone, black and dark lower it by the negated level. Light and dark
  // use the offset mode, so dark at degree 64 is an offset table with level -64.
  BuildToneTable(color, brightens ? level : -level, adds ? kToneOffset : kToneLevels).Ignore();
  // Alpha gets level 0 at any degree, so that the effect works on the colours alone.
  BuildToneTable(alpha, 0, kToneLevels).Ignore();
  ApplyToneTables(*destination, *source, color, color, color, alpha).Ignore();
}

// Raster waves

Rect RasterScrollEffect::GetRectangle() const {
  const Rect flat = FlatRectangle();
  const Point sway = {param_.nShakingWidth, 0};
  // A sine stays between -1 and 1, so the image moved fully to either side covers wherever a row
  // can go.
  return flat.Translated(sway).Union(flat.Translated(-sway));
}

void RasterScrollEffect::Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer& image,
                              int32_t degree) {
  OXN_DRAW_CONTEXT& context = target.GetDrawContext();
  const double progress = static_cast<double>(degree) / kFullDegree;
  // The sway grows until the full degree and then keeps its width, while the phase below runs on.
  // With a width of 20, degree 128 gives 10.
  const double amplitude = std::min(progress, 1.0) * param_.nShakingWidth;
  const double phase = param_.nFrequency * kHalfWave * progress;
  const uint32_t transparency = (param_.nFlags & kEffectFadesOut) ? FadeAt(degree) : 0;

  const Point corner = FlatRectangle().Corner();
  // Counted from the image's top, so that a partial repaint gives each row the same shift as a
  // full one.
  const Rect rows = VisibleArea(context).Translated(-corner).Intersection(image.Bounds());
  for (int32_t row = rows.top; row <= rows.bottom; ++row) {
    // The mesh size is the number of rows in half a wave: with 32, row 16 is at the crest and row
    // 32 back at zero when the phase is 0. A size of 0 moves all rows together and avoids the
    // division.
    const double angle = param_.nMeshSize != 0 ? row * kHalfWave / param_.nMeshSize : 0;
    const Point position =
        corner + Point{RoundDoubleToInt(std::sin(angle + phase) * amplitude), row};
    const Rect line = {0, row, image.width - 1, row};
    context.DrawImage({.x = position.x,
                       .y = position.y,
                       .image = &image,
                       .source_rect = &line,
                       .transparency = transparency});
  }
}

}  // namespace pimora
