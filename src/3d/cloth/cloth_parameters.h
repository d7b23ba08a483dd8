// What callers tell the cloth simulator: about the fabric, about the world, and about obstacles.
#pragma once

#include <array>
#include <cstdint>

#include "base/math/matrix.h"

namespace pimora {

class OXN_COLLISION_MESH;

// The fields are in the order in which model files store them.
struct ClothMaterial {
  uint32_t reserved1 = 0;
  float looseness = 0;  // 0 holds a vertex where its bones want it; 1 leaves it to its inertia.
  float stretch = 0;    // 0 restores rest distances at once; 1 never does.
  float velocity_gain = 0;
  float mass = 0;
  uint32_t merged_ancestors = 0;  // How many bones above the morph's own also pin the cloth.
  std::array<uint32_t, 2> reserved2 = {};
};

struct E3DClothCollider {
  const OXN_COLLISION_MESH* mesh = nullptr;
  float margin = 0;  // A vertex that comes nearer than this is put back at this distance.
};

// Step flags.
constexpr uint32_t kClothNoWindPressure = 0x1;
constexpr uint32_t kClothEmitPuffs = 0x2;

// Puffs of air are born on a sphere, drift with the wind, and push the cloth away as they pass.
struct ClothPuffParameters {
  E3DVector center = {};
  uint32_t maximum = 0;
  uint32_t rate = 0;   // In 1/256 puff per second.
  float lifetime = 0;  // Seconds.
  float force = 0;
  float reach = 0;
  float mass = 0;
  float sphere_radius = 0;
};

struct E3DClothStepParameters {
  E3DVector acceleration = {};
  E3DVector wind = {};
  E3DVector displacement = {};  // Added at every step, whatever its length.
  const E3DMatrix* bone_matrix = nullptr;
  uint32_t flags = 0;
  float time_step = 0;  // Seconds. Below a millisecond the cloth only follows its bones.
  float air = 0;        // Weighed against the material's mass.
  float gust_strength = 0;
  float gust_period = 0;  // Seconds; 0 for a steady wind.
  ClothPuffParameters puffs = {};
};

}  // namespace pimora
