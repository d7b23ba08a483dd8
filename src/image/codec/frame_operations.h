// Byte-wise operations on whole 24- and 32-bit images of equal size. An image buffer converts to a
// FrameView by itself. Each operation covers the fourth byte when every operand has one, and
// refuses operands of another size or depth without touching them.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "image/codec/frame_view.h"

namespace pimora {

// A source without pixels clears the destination.
ZAMError CopyFrameImage(const FrameView& destination, const FrameView& source);

// Rounds down. The destination may be one of the operands.
ZAMError AverageFrameImages(const FrameView& destination, const FrameView& first,
                            const FrameView& second);

// Modulo 256; both have the same depth.
ZAMError AddFrameImage(const FrameView& image, const FrameView& addend);
ZAMError SubtractFrameImage(const FrameView& image, const FrameView& subtrahend);

// Replaces `image` by half its signed difference from `reference`, and returns how rough that
// difference is: the largest jump between neighbouring pixels in any channel.
constexpr int kIncomparableChange = 512;
int MeasureFrameChange(const FrameView& image, const FrameView& reference);

// residual = prediction + 2 * (residual - 128), saturated.
ZAMError AddDoubledResidual(const FrameView& residual, const FrameView& prediction);

// The fourth byte counts only when `first` has an alpha channel.
constexpr int32_t kIncomparableDifference = 0x7FFFFFFF;
int32_t SumAbsoluteDifferences(const FrameView& first, const FrameView& second);

// A 1-2-1 blur in both directions that leaves the edge of the filtered area alone. A source without
// pixels means in place. With `modes`, one byte for each 16x16 macroblock, only the runs of zero
// bytes are filtered, each on its own. Anything but a 32-bit image of at least 2x2 is just copied.
ZAMError SmoothFrameImage(const FrameView& destination, const FrameView& source = {},
                          const uint8_t* modes = nullptr);

}  // namespace pimora
