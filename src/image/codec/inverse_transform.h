// From 8x8 coefficients back to samples, in place. The arithmetic is integer and is part of the
// format: difference frames build on the exact result, so any other rounding would drift.
#pragma once

#include <array>
#include <cstdint>

#include "image/codec/payload.h"

namespace pimora {

// Row by row; for coefficients, the row is the vertical frequency.
using SampleBlock = std::array<int16_t, payload::kBlockArea>;

// `fast` uses only the 4x4 lowest frequencies.
void InverseDCTBlock(SampleBlock& block, bool fast);

// The lapped transform first mixes the block with what the blocks to its left and above left behind
// in their contexts, and leaves its own share there. The samples belong between those blocks.
void InverseLOTBlock(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context,
                     bool fast);

}  // namespace pimora
