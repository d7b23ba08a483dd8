/*
 * Turns effect names and parameters into effect objects, and holds the placement and fading that
 * those objects share. A name becomes a type through FindEffectType, and the type then picks the
 * class in CreateImageEffect and the flags in EffectiveFlags. RTMSuperSprite owns the object that
 * it gets here and draws as a plain sprite while it has none.
 */
#include "host/graphics/effects/image_effect.h"

#include <algorithm>
#include <iterator>

#include "base/text/wide_string.h"
#include "host/graphics/effects/blur_effect.h"
#include "host/graphics/effects/flat_effects.h"
#include "host/graphics/effects/mesh_effects.h"
#include "host/graphics/effects/smash_effect.h"
#include "sprite/core/draw_geometry.h"

namespace pimora {
namespace {

// In the order of EffectType.
constexpr std::u16string_view kEffectNames[] = {
    u"Nothing",    u"TileImage",    u"FilterWhite",     u"FilterLight",     u"FilterBlack",
    u"FilterDark", u"RasterScroll", u"WaveCircle",      u"Shimmer",         u"MeshWarp",
    u"ShadingOff", u"ShadingLight", u"SmashParticle2D", u"SmashParticle3D",
};

}  // namespace

// The position in the table is the type: "shimmer" matches entry 8, whatever its case. A name that
// matches no entry gives kNothing.
EffectType FindEffectType(std::u16string_view name) {
  for (size_t index = 0; index < std::size(kEffectNames); ++index) {
    if (EqualsNoCase(name, kEffectNames[index])) return static_cast<EffectType>(index);
  }
  return EffectType::kNothing;
}

// The tone filters change each pixel in place, so a partial repaint stays partial. Other effects
// move or mix pixels, and a small change in the image can show elsewhere;
// RTMSuperSprite::InvalidateRect then widens it to the whole sprite.
uint32_t EffectiveFlags(const EffectParam& param) {
  switch (param.type) {
    case EffectType::kNothing:
      return 0;
    case EffectType::kFilterWhite:
    case EffectType::kFilterLight:
    case EffectType::kFilterBlack:
    case EffectType::kFilterDark:
      return param.nFlags;
    default:
      return param.nFlags | kEffectRepaintsWhole;
  }
}

Rect ImageEffect::FlatRectangle() const {
  const SpriteParam& placement = sprite_.GetParameter();
  Point corner = placement.ptDstPos - placement.ptRevCenter;
  // Floored only after the subtraction, so that both fractions count: 10.25 - 2.5 gives 7, where
  // flooring each first would give 8.
  if (placement.nFlags & kDrawFixedPoint) corner = {FixedFloor(corner.x), FixedFloor(corner.y)};
  return Rect::At(corner, {sprite_.GetWidth(), sprite_.GetHeight()});
}

// Degree 128 gives 128 * 128 / 256 = 64. The product is 64 bits wide and is capped before it is
// narrowed, so a large degree cannot wrap round to a visible value.
uint32_t ImageEffect::FadeAt(int32_t degree) {
  return static_cast<uint32_t>(
      std::min<int64_t>(int64_t{degree} * degree / kFullDegree, kInvisible));
}

std::unique_ptr<ImageEffect> CreateImageEffect(const ESpriteServer& sprite,
                                               const EffectParam& param, int32_t degree,
                                               ImageRef shape) {
  switch (param.type) {
    case EffectType::kNothing:
      break;
    case EffectType::kTileImage:
      return std::make_unique<TileEffect>(sprite, param);
    case EffectType::kFilterWhite:
    case EffectType::kFilterLight:
    case EffectType::kFilterBlack:
    case EffectType::kFilterDark:
      return std::make_unique<ToneEffect>(sprite, param);
    case EffectType::kRasterScroll:
      return std::make_unique<RasterScrollEffect>(sprite, param);
    case EffectType::kWaveCircle:
    case EffectType::kShimmer:
      return std::make_unique<RippleEffect>(sprite, param, degree);
    case EffectType::kMeshWarp:
      // With no key meshes the grid stays empty, and MeshEffect::Draw returns at once.
      return std::make_unique<MeshWarpEffect>(sprite, KeyMeshes{}, degree);
    case EffectType::kShadingOff:
    case EffectType::kShadingLight:
      return std::make_unique<BlurEffect>(sprite, param);
    case EffectType::kSmashParticle2D:
    case EffectType::kSmashParticle3D:
      return std::make_unique<SmashEffect>(sprite, param, std::move(shape));
  }
  return nullptr;
}

}  // namespace pimora
