// The lapping that comes before the inverse cosine transform of a lapped block: it mixes the block
// with what the blocks above and to the left left behind in their contexts, and leaves its own
// share there. Integer throughout and part of the format, like the transform.
#pragma once

#include "image/codec/inverse_transform.h"

namespace pimora {

// The two forms give the same bits. The left context is kept transposed.
void LapBlock(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context);
void LapBlockScalar(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context);

}  // namespace pimora
