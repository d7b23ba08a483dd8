// The kernels that put a fetched span onto the target. They touch no pixel outside the span, except
// that smoothing reaches one further, within the clip.
#pragma once

#include "engine/render3d/render_context.h"
#include "engine/render3d/spans/span_state.h"

namespace pimora {

enum class DepthMode { kTestAndWrite, kTestOnly, kNone };

// What a pixel's multiplier is taken for.
enum class Coverage {
  kSolid,      // Nothing: the colour replaces the target.
  kAlphaTest,  // A switch between the colour and the target.
  kOver,       // The share of the target that stays under the colour.
};

struct WriteMode {
  Coverage coverage = Coverage::kSolid;
  bool transparent = false;  // Weakened by the primitive's transparency.
  DepthMode depth = DepthMode::kTestAndWrite;
};

SpanKernel SelectWriteKernel(KernelFamily family, WriteMode mode);

// These follow a solid write that has stored its depths, and blend the pixel beyond each end by how
// much of it the polygon covers.
void SmoothEdges(const SpanState& span);
void SmoothEdgesX87(const SpanState& span);

}  // namespace pimora
