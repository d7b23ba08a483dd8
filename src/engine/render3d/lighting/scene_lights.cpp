/*
 * Sorts light entries into what shading reads: one depth cue, one ambient sum, and lists of
 * directional and point lights. Ambient entries add up, while a later depth cue replaces an
 * earlier one. A directional light may carry a ShadowMap, whose constructor prepares the
 * projection that Hides then uses for each position.
 */
#include "engine/render3d/lighting/scene_lights.h"

#include <bit>
#include <limits>

namespace pimora {
namespace {

constexpr int64_t kBrightestChannel = 32767;

bool HasShadowMap(const E3DLightEntry& entry) {
  return (entry.type & kLightHasFrame) != 0 && entry.frame != nullptr && entry.frame->depth_image &&
         entry.frame->depth_image->bits_per_pixel == 32;
}

DirectionalLight MakeDirectionalLight(const E3DLightEntry& entry) {
  const E3DVector direction = NormalizeVector(entry.vector);
  // Turns 1.0 into 256, with a cap that keeps the rounding within int32_t. Colour 200 at
  // brightness 1.5 gives 200 * 384 >> 8 = 300, so channels may pass 255.
  const int64_t brightness = RoundFloatToInt(std::min(entry.brightness * 256, 0x1p30F));
  return {direction, CoarseDirection::Of(direction),
          Scale(Channels::Of(entry.color), brightness).Clamped(0, kBrightestChannel),
          HasShadowMap(entry) ? std::optional(ShadowMap(*entry.frame)) : std::nullopt};
}

}  // namespace

ShadowMap::ShadowMap(E3DLightFrame frame) : frame_(std::move(frame)) {
  frame_.axis = NormalizeVector(frame_.axis);
  plane_distance_ = DotVector(frame_.axis, frame_.image_origin - frame_.origin);
}

bool ShadowMap::Hides(const E3DVector& position, float cosine) const {
  const E3DVector offset = position - frame_.origin;
  const float depth = DotVector(frame_.axis, offset);
  // Slides the position along its line to the origin until it meets the image plane: at depth 50
  // with the plane at 10, the offset shrinks to a fifth.
  const E3DVector on_map = frame_.origin + offset * (plane_distance_ / depth) - frame_.image_origin;
  const Point texel = {TruncateToInt(DotVector(frame_.u_axis, on_map)),
                       TruncateToInt(DotVector(frame_.v_axis, on_map))};
  const PIXImageBuffer& map = *frame_.depth_image;
  if (!map.Bounds().Contains(texel)) return false;

  // The farthest of four neighbours, so that a sloping surface does not shadow itself.
  float caster_depth = std::numeric_limits<float>::lowest();
  for (const int32_t y : {texel.y, std::min(texel.y + 1, map.height - 1)}) {
    for (const int32_t x : {texel.x, std::min(texel.x + 1, map.width - 1)}) {
      caster_depth = std::max(caster_depth, std::bit_cast<float>(LoadPixel32(map.Address(x, y))));
    }
  }
  // At depth 100 with bias 0.01 and slope 0.02, a cosine of 1 compares 99 and a cosine of 0
  // compares 97, so a caster at 98 hides only the first.
  return depth * (1 - frame_.bias - frame_.slope * (1 - cosine * cosine)) >= caster_depth;
}

SceneLights::SceneLights(std::span<const E3DLightEntry> entries) {
  for (const E3DLightEntry& entry : entries) {
    const Channels color = Channels::Of(entry.color);
    switch (entry.Kind()) {
      case kLightDepthCue:
        depth_cue = {color, entry.brightness != 0 ? 256 / entry.brightness : 0, entry.parameter};
        break;
      case kLightAmbient:
        ambient += color;
        break;
      case kLightScaledAmbient:
        ambient += color + 1;
        break;
      case kLightDirectional:
        // A zero vector has no direction to normalize, so such a light is left out.
        if (entry.vector != E3DVector()) directional.push_back(MakeDirectionalLight(entry));
        break;
      case kLightPoint:
        points.push_back({entry.vector, entry.brightness, color});
        break;
      default:
        break;
    }
  }
}

}  // namespace pimora
