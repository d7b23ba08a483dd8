// The random numbers of a particle system. Its weak low bits are never used.
#pragma once

#include <cstdint>

namespace pimora {

class ParticleRandom {
 public:
  explicit ParticleRandom(uint32_t seed) : state_(seed) {}

  // From 0 up to `count`, and 0 when that is below 1.
  int32_t Below(int64_t count) {
    state_ = state_ * 5 - kDecrement;
    return count > 0 ? static_cast<int32_t>((state_ >> 8) % count) : 0;
  }

  // From `base` up to `base + range`.
  double Within(double base, double range) { return base + Below(kSteps) * range / kSteps; }

  // How many particles are born in `milliseconds` at `rate` births in 100 seconds. The fraction of
  // a birth that is left over becomes the chance of one more, so the rate holds for any step.
  int64_t Births(int64_t rate, int64_t milliseconds) {
    const int64_t due = rate * milliseconds;
    const bool one_more = Below(kRatePeriod) < due % kRatePeriod;
    return due / kRatePeriod + (one_more ? 1 : 0);
  }

 private:
  static constexpr uint32_t kDecrement = 1703733679;
  static constexpr int32_t kSteps = 4096;
  static constexpr int64_t kRatePeriod = 100'000;  // Milliseconds.

  uint32_t state_;
};

}  // namespace pimora
