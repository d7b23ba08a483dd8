// The lights of a frame, sorted by kind and in the form that the lighting wants. They never change
// once made, so the contexts of all threads share one set.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/math/rounding.h"
#include "engine/render3d/light_entry.h"
#include "engine/render3d/lighting/channels.h"

namespace pimora {

// A unit vector in whole 256ths. Diffuse light is computed from these, so it comes in steps.
struct CoarseDirection {
  int64_t x = 0;
  int64_t y = 0;
  int64_t z = 0;

  static CoarseDirection Of(const E3DVector& unit) {
    const auto round = [](float value) {
      return std::clamp(RoundFloatToInt(value * 256), -256, 256);
    };
    return {round(unit.x), round(unit.y), round(unit.z)};
  }
  int64_t Dot(const CoarseDirection& other) const {
    return x * other.x + y * other.y + z * other.z;
  }
};

class ShadowMap {
 public:
  explicit ShadowMap(E3DLightFrame frame);

  // `cosine` is that between the light and the surface's normal.
  bool Hides(const E3DVector& position, float cosine) const;

 private:
  E3DLightFrame frame_;
  float plane_distance_;
};

struct DirectionalLight {
  E3DVector direction;  // Of travel, and of unit length.
  CoarseDirection coarse_direction;
  Channels color;
  std::optional<ShadowMap> shadow_map;
};

struct PointLight {
  E3DVector position;
  float brightness = 0;  // The distance at which it has its plain colour.
  Channels color;
};

struct DepthCue {
  Channels color;
  float factor = 0;  // In 256ths for each unit of distance.
  float offset = 0;
};

struct SceneLights {
  SceneLights() = default;
  explicit SceneLights(std::span<const E3DLightEntry> entries);

  Channels ambient;
  std::vector<DirectionalLight> directional;
  std::vector<PointLight> points;
  DepthCue depth_cue;
};

}  // namespace pimora
