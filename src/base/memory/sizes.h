// Size rules that all the heaps share.
#pragma once

#include <cstddef>

namespace pimora {

inline constexpr size_t kBlockAlignment = 16;
inline constexpr size_t kDefaultRegionSize = size_t{64} << 10;
// Requests of this size and more fail, which also keeps all size arithmetic within 32 bits.
inline constexpr size_t kAllocationLimit = size_t{1} << 30;

constexpr size_t RoundUp(size_t size, size_t step) { return (size + step - 1) / step * step; }

}  // namespace pimora
