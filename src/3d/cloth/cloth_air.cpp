/*
 * Works out the wind for one step of a cloth and lets puffs drift in it. BeginStep() sets the wind
 * from the gust factor and may emit puffs; EndStep() moves and removes puffs by that same wind, so
 * the two belong together, with the same parameters. Gusts and puffs draw on one random state,
 * which the clock stirs in each step.
 */
#include "3d/cloth/cloth_air.h"

#include <algorithm>

#include "base/math/rounding.h"
#include "platform/threads/clock.h"

namespace pimora {
namespace {

constexpr double kLeastGustPeriod = 0.001;
constexpr uint32_t kPuffRateUnit = 256;

}  // namespace

uint32_t ClothAir::Random(uint32_t limit) {
  random_state_ = random_state_ * 9 + 0x4589AC57;
  // The low bits of such a generator repeat after few draws, so the upper half is used. The result
  // is below `limit`, which must not be 0.
  return (random_state_ >> 16) % limit;
}

void ClothAir::BeginStep(const E3DClothStepParameters& step) {
  wind_ = step.wind * static_cast<float>(AdvanceGust(step));
  random_state_ += platform::TickCount();
  if ((step.flags & kClothEmitPuffs) != 0 && puffs_.size() < step.puffs.maximum) {
    EmitPuffs(step.puffs, step.time_step);
  }
}

double ClothAir::AdvanceGust(const E3DClothStepParameters& step) {
  // Written as a negation so that a NaN period also means a steady wind.
  if (!(step.gust_period > kLeastGustPeriod)) {
    gust_.phase = 0;
    gust_.duration = 0;
    return 1;
  }
  gust_.phase += double{step.time_step} / step.gust_period;
  if (gust_.phase < gust_.duration) {
    return gust_.current + (gust_.target - gust_.current) * gust_.phase / gust_.duration;
  }
  gust_.current = gust_.target;
  // The random part runs from -1 to just under 1, so a strength of 0.5 gives factors from 0.5 to
  // just under 1.5.
  gust_.target = (Random(512) - 256.0) / 256 * step.gust_strength + 1;
  gust_.duration = Random(256) / 256.0 + 0.5;
  gust_.phase = 0;
  return gust_.current;
}

void ClothAir::EmitPuffs(const ClothPuffParameters& parameters, float time_step) {
  // Counted in 256ths of a puff. Rate 6400 over 0.1 seconds is 640: two whole puffs, and 128 left
  // over for an even chance of a third.
  const auto due =
      static_cast<uint32_t>(TruncateToInt(static_cast<double>(parameters.rate) * time_step));
  size_t count = due / kPuffRateUnit + (Random(kPuffRateUnit) < due % kPuffRateUnit ? 1 : 0);
  // BeginStep() calls only while there is room, so the subtraction cannot wrap.
  count = std::min(count, parameters.maximum - puffs_.size());

  const auto random_component = [&] { return static_cast<float>(Random(255)) - 127; };
  for (; count > 0; --count) {
    const E3DVector direction{random_component(), random_component(), random_component()};
    if (direction == E3DVector()) continue;
    // Puffs start on the sphere's surface. EndStep() drops those outside it, so the ones on the
    // upwind side are those that drift across.
    const E3DVector offset = NormalizeVector(direction) * parameters.sphere_radius;
    puffs_.push_back({.velocity = wind_, .position = parameters.center + offset});
  }
}

void ClothAir::EndStep(const E3DClothStepParameters& step) {
  const ClothPuffParameters& parameters = step.puffs;
  const float wind_speed = GetVectorLength(wind_);
  const E3DVector direction = NormalizeVector(wind_);
  const E3DVector push = wind_ * (step.time_step * 0.5F / (1 + parameters.force * 0.5F));

  for (E3DClothPuff& puff : puffs_) {
    if (DotVector(puff.velocity, direction) < wind_speed) {
      puff.velocity += push;
      // Trims only the speed along the wind; sideways motion stays. With wind 10, a puff at 9.9
      // pushed by 0.25 reaches 10.15 and loses 0.15.
      const float excess = DotVector(puff.velocity, direction) - wind_speed;
      if (excess > 0) puff.velocity -= direction * excess;
    }
    puff.position += puff.velocity * step.time_step;
    puff.age += step.time_step;
  }
  std::erase_if(puffs_, [&](const E3DClothPuff& puff) {
    return puff.age > parameters.lifetime ||
           GetVectorLength(puff.position - parameters.center) > parameters.sphere_radius;
  });
}

}  // namespace pimora
