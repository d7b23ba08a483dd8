// The lossless half of TOVAKEncoder. For each block it picks, one after the other, the prediction,
// the colour operation and the arrangement that leave the cheapest bytes to code.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "image/codec/encoder_input.h"

namespace pimora {

class TOVAKEncodeContext;
struct YAVImageInfoHeader;

// `flags` are those of TOVAKEncoder::EncodeImage.
ZAMError EncodeLosslessFrame(const YAVImageInfoHeader& info, const EncoderInput& input,
                             uint32_t flags, TOVAKEncodeContext& context,
                             const EncoderProgress& progress);

}  // namespace pimora
