// The air around a cloth: a wind that comes in gusts, and the puffs that drift with it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "3d/cloth/cloth_parameters.h"

namespace pimora {

struct E3DClothPuff {
  E3DVector velocity;
  E3DVector position;
  double age = 0;  // Seconds.
};

class ClothAir {
 public:
  // Before and after the cloth has moved.
  void BeginStep(const E3DClothStepParameters& step);
  void EndStep(const E3DClothStepParameters& step);

  const E3DVector& GetWind() const { return wind_; }
  std::span<E3DClothPuff> GetPuffs() { return puffs_; }
  void RemovePuffs() { puffs_.clear(); }

 private:
  // The wind's factor glides from `current` to `target`. Times count in gust periods.
  struct Gust {
    double current = 1;
    double target = 1;
    double phase = 0;
    double duration = 0;
  };

  double AdvanceGust(const E3DClothStepParameters& step);
  void EmitPuffs(const ClothPuffParameters& parameters, float time_step);
  uint32_t Random(uint32_t limit);

  E3DVector wind_;
  Gust gust_;
  std::vector<E3DClothPuff> puffs_;
  uint32_t random_state_ = 0;
};

}  // namespace pimora
