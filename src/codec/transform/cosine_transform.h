// One-dimensional cosine transforms of N = 2^degree floats, for degrees 2 to 12.
//
//   forward:  X[k] = c(k) * sum x[i] cos((2i + 1) k pi / 2N),  c(0) = 1/2, otherwise 1
//   inverse:  x[i] =        sum X[k] cos((2i + 1) k pi / 2N)
//
// Neither is normalised: a round trip multiplies by N / 2. Strides count floats. `work` is N floats
// of scratch, the three arrays must not overlap, and any other degree writes nothing.
#pragma once

#include <cstddef>

namespace pimora {

inline constexpr int kMinTransformDegree = 2;
inline constexpr int kMaxTransformDegree = 12;

// Builds the cosine tables now rather than in the first transform. Safe on any thread.
void InitTransformTables();

// Writes X[k] to destination[k * destination_stride]. `source` is used as scratch.
void ForwardFastDCT(float* destination, ptrdiff_t destination_stride, float* source, float* work,
                    int degree);

// Reads X[k] from source[k * source_stride].
void InverseFastDCT(float* destination, const float* source, ptrdiff_t source_stride, float* work,
                    int degree);

}  // namespace pimora
