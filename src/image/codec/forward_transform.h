// From a picture to the coefficients of all its blocks, in floating point and not yet quantised.
#pragma once

#include <array>
#include <vector>

#include "image/codec/encoder_input.h"
#include "image/codec/payload.h"

namespace pimora {

using CoefficientBlock = std::array<float, payload::kBlockArea>;

struct TransformOptions {
  bool lapped = false;
  bool signed_pixels = false;  // The picture is a residual.
};

// Macroblock after macroblock, each with its blocks in layout order, each block in zig-zag order.
// Beyond its edges the picture repeats its outermost pixels.
std::vector<CoefficientBlock> TransformFrame(const YAVImageInfoHeader& info,
                                             const EncoderInput& input, TransformOptions options);

}  // namespace pimora
