// Conversions between floats and samples, and element-wise products. Conversions to integers round
// ties to even and clamp to the destination's range; a NaN becomes the lowest value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pimora {

// Writes every `step`-th sample, which interleaves one channel into a PCM buffer.
void StoreFloatsAsInt16(int16_t* destination, size_t step, const float* source, size_t count);

void UnsignedBytesToFloats(float* destination, const uint8_t* source, size_t count);
void SignedBytesToFloats(float* destination, const int8_t* source, size_t count);
void FloatsToUnsignedBytes(uint8_t* destination, const float* source, size_t count);
void FloatsToSignedBytes(int8_t* destination, const float* source, size_t count);

void ScaleFloats(float* values, float factor, size_t count);
void MultiplyFloats(float* values, const float* factors, size_t count);

}  // namespace pimora
