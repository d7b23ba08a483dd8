// The lossy half of TOVAKEncoder: transform the whole frame, quantise it, quantise it again if rate
// control asks for another scale, and write it.
#pragma once

#include "base/error.h"
#include "image/codec/encoder_input.h"

namespace pimora {

class TOVAKEncodeContext;
struct MotionTables;
struct TOVAKEncodeParameters;
struct YAVImageInfoHeader;

// `motion` is null for a key frame. For a difference frame the input is the residual, and the
// tables are empty when nothing moved it.
ZAMError EncodeLossyFrame(const YAVImageInfoHeader& info, const TOVAKEncodeParameters& parameters,
                          const EncoderInput& input, const MotionTables* motion,
                          TOVAKEncodeContext& context, const EncoderProgress& progress);

}  // namespace pimora
