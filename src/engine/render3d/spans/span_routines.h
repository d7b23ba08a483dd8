// Chooses, once for each primitive, the kernels that all its spans go through.
#pragma once

#include <array>

#include "engine/render3d/render_context.h"
#include "engine/render3d/spans/span_state.h"

namespace pimora {

enum class PixelLighting {
  kNone,
  kDirect,         // The fetched pixels are the material.
  kBeforeTexture,  // The vertex colours are, and the texels are applied to the result.
  kTraced,
};

struct SpanRoutines {
  std::array<SpanKernel, 5> fetch = {};  // In order, up to the first null.
  PixelLighting lighting = PixelLighting::kNone;
  SpanKernel write = nullptr;
  SpanKernel post = nullptr;  // Optional.
  bool uses_ramps = false;    // Whether the vertex colours matter.
};

// The primitive's textures, if it has any, must be usable.
SpanRoutines SelectSpanRoutines(const OXN_RENDER_CONTEXT& context, const OXN_PRIMITIVE& primitive);

}  // namespace pimora
