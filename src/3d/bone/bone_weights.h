// How strongly a bone holds each element of one run of vertices or normals.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

namespace pimora {

// From 1 - 1/4096 on, a weight counts as 1.
constexpr bool IsFullWeight(float weight) {
  constexpr int32_t kLeastFullBits = 0x3F7FF000;
  return std::bit_cast<int32_t>(weight) >= kLeastFullBits;
}

struct BoneWeights {
  size_t first = 0;
  std::span<const float> values = {};

  // 0 outside the run.
  float At(size_t index) const {
    return index >= first && index - first < values.size() ? values[index - first] : 0;
  }
};

}  // namespace pimora
