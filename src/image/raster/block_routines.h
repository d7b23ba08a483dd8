// Untransformed draws that are simple enough to skip the span pipeline. Source and target are views
// of one size that do not overlap.
#pragma once

#include "image/raster/draw_param.h"
#include "image/raster/span_kernels.h"

namespace pimora::block_routines {

// The palette of an 8-bit image as 256 stored entries. Those it lacks are black; without any
// palette they are the greys.
void ReadPalette(ColorTable& colors, const PIXImageBuffer& source);

// For each coverage value, the premultiplied colour on the ramp from dim to light.
void BuildCoverageTable(ColorTable& colors, Pixel dim, Pixel light, uint32_t transparency);

// 8 bits to 8 bits, leaving the target alone under the transparent index.
void CopyIndexes(const PIXImageBuffer& target, const PIXImageBuffer& source);

// 8 bits to 24 or 32, likewise.
void ExpandPalette(const PIXImageBuffer& target, const PIXImageBuffer& source,
                   const ColorTable& palette, uint32_t transparency);

// A mask onto 24 or 32 bits. With `adds` the colours, which then have no alpha, are simply added.
void ComposeCoverage(const PIXImageBuffer& target, const PIXImageBuffer& source,
                     const ColorTable& colors, bool adds);

}  // namespace pimora::block_routines
