// Plain branch-free loops, which the compiler turns into SIMD code.
#include "codec/transform/float_kernels.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace pimora {
namespace {

// Adding this leaves no fraction bits, so the low mantissa bits are the rounded integer.
constexpr float kRoundingBias = 0x1.8p23f;

template <typename Sample>
Sample RoundAndClamp(float value) {
  constexpr float kLowest = kRoundingBias + std::numeric_limits<Sample>::min();
  constexpr float kHighest = kRoundingBias + std::numeric_limits<Sample>::max();
  value += kRoundingBias;
  // This test must come first: a NaN fails it and takes the lowest value, which then passes the
  // upper limit unchanged.
  value = value > kLowest ? value : kLowest;
  value = value < kHighest ? value : kHighest;
  return static_cast<Sample>(std::bit_cast<uint32_t>(value));
}

}  // namespace

// There is no scaling, so 1.0f is stored as 1. Samples between the steps are left alone.
void StoreFloatsAsInt16(int16_t* destination, size_t step, const float* source, size_t count) {
  for (size_t i = 0; i < count; ++i) destination[i * step] = RoundAndClamp<int16_t>(source[i]);
}

void UnsignedBytesToFloats(float* destination, const uint8_t* source, size_t count) {
  std::copy_n(source, count, destination);
}

void SignedBytesToFloats(float* destination, const int8_t* source, size_t count) {
  std::copy_n(source, count, destination);
}

// 300 is stored as 255 and -3 as 0, where a bare cast of the low byte would wrap.
void FloatsToUnsignedBytes(uint8_t* destination, const float* source, size_t count) {
  for (size_t i = 0; i < count; ++i) destination[i] = RoundAndClamp<uint8_t>(source[i]);
}

void FloatsToSignedBytes(int8_t* destination, const float* source, size_t count) {
  for (size_t i = 0; i < count; ++i) destination[i] = RoundAndClamp<int8_t>(source[i]);
}

void ScaleFloats(float* values, float factor, size_t count) {
  for (size_t i = 0; i < count; ++i) values[i] *= factor;
}

void MultiplyFloats(float* values, const float* factors, size_t count) {
  for (size_t i = 0; i < count; ++i) values[i] *= factors[i];
}

}  // namespace pimora
