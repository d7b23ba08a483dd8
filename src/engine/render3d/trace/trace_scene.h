// The meshes that rays can meet, each inside a bounding sphere. Everything lives on the frame's
// stack heap and is only read while rays are cast.
#pragma once

#include <array>
#include <span>

namespace pimora {

struct OXN_PRIMITIVE;

constexpr size_t kSpheresPerGroup = 4;

// Spheres side by side, so that a ray is tested against all of them at once.
struct alignas(16) SphereLanes {
  static constexpr float kUnused = -1;  // As a radius.
  using Lanes = std::array<float, kSpheresPerGroup>;

  Lanes x = {};
  Lanes y = {};
  Lanes z = {};
  Lanes radius = {kUnused, kUnused, kUnused, kUnused};
};

struct SphereGroup {
  SphereLanes spheres;
  std::array<const OXN_PRIMITIVE*, kSpheresPerGroup> meshes = {};
};

using SphereGroups = std::span<const SphereGroup>;

struct TraceScene {
  SphereGroups shadow_casters;
  SphereGroups bounce_targets;
  SphereGroups backdrop;  // Tried, at any distance, by rays that meet no bounce target.
};

}  // namespace pimora
