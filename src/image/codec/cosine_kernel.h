// The 8x8 inverse cosine transform as two matrix products, where most of a lossy frame's time goes.
// Sums wrap at 32 bits, and each pass shifts down and saturates to 16.
#pragma once

#include "image/codec/inverse_transform.h"

namespace pimora {

struct PassShifts {
  int rows;
  int columns;
};

// `fast` uses only the 4x4 lowest frequencies. The two forms give the same bits.
void InverseCosine(SampleBlock& block, PassShifts shifts, bool fast);
void InverseCosineScalar(SampleBlock& block, PassShifts shifts, bool fast);

}  // namespace pimora
