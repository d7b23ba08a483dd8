// The links from which a fetch is put together: one that interpolates, one that samples, one that
// shades, and perhaps more. Each is written once, and gives the same pixels on every processor.
#pragma once

#include "engine/render3d/spans/span_state.h"

namespace pimora {

struct FetchKernels {
  // Depths, and texel coordinates where there is a texture. [textured][double precision]
  SpanKernel interpolate[2][2];
  // Texels into the colours. [wrapped][bilinear]
  SpanKernel sample[2][2];

  // These turn texels into multipliers and colours. [texture has alpha]
  SpanKernel keep_texels[2];
  SpanKernel shade_texels[2];
  SpanKernel shade_texels_x87[2];
  SpanKernel fill_from_ramps;  // Without a texture.

  SpanKernel add_second_texture;
  SpanKernel add_fog;
  SpanKernel add_fog_x87;
};

const FetchKernels& GetFetchKernels();

}  // namespace pimora
