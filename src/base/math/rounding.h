// Conversions from reals that are defined for every input. They round to nearest with ties to even;
// NaN and values out of range give the type's minimum, which scripts can observe.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace pimora {

// Slightly short of pi. Stored poses and sounds were made with this value, so it stays.
inline constexpr double kShortPi = 3.141592653589;
inline constexpr double kRadiansPerDegree = kShortPi / 180;

inline int64_t RoundDoubleToInt64(double value) {
  return std::fabs(value) < 0x1p63 ? std::llrint(value) : std::numeric_limits<int64_t>::min();
}

inline int32_t RoundDoubleToInt(double value) {
  return std::fabs(value) < 0x1p31 - 0.5 ? static_cast<int32_t>(std::lrint(value))
                                         : std::numeric_limits<int32_t>::min();
}

inline int32_t RoundFloatToInt(float value) {
  return std::fabs(value) < 0x1p31f ? static_cast<int32_t>(std::lrintf(value))
                                    : std::numeric_limits<int32_t>::min();
}

// Toward zero instead of to nearest.
inline int32_t TruncateToInt(double value) {
  return std::fabs(value) < 0x1p31 ? static_cast<int32_t>(value)
                                   : std::numeric_limits<int32_t>::min();
}

}  // namespace pimora
