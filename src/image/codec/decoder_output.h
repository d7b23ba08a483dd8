// The last step of decoding: planes of samples become pixels. Each routine fills the whole of
// `target`, which the caller has already clipped. The Add routines apply a difference frame to the
// prediction that the target holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/codec/frame_view.h"

namespace pimora {

// Always four planes; those that the image lacks are zero.
struct PlanarSamples {
  const uint8_t* Row(int plane, int y) const { return data + plane * plane_size + y * row_size; }

  const uint8_t* data;
  size_t row_size;
  size_t plane_size;
};

// Planes are blue, green, red and alpha. Differences wrap around, and the BGR routines leave the
// fourth byte of a 32-bit pixel alone.
using LosslessOutput = void (*)(const FrameView& target, const PlanarSamples& block);

void OutputLossless8(const FrameView& target, const PlanarSamples& block);
void OutputLossless16(const FrameView& target, const PlanarSamples& block);
void OutputLosslessBGR(const FrameView& target, const PlanarSamples& block);
void OutputLosslessBGRA(const FrameView& target, const PlanarSamples& block);
void AddLosslessBGR(const FrameView& target, const PlanarSamples& block);
void AddLosslessBGRA(const FrameView& target, const PlanarSamples& block);

// Planes are Y, Cb, Cr and alpha. Cb and Cr are always signed; in a difference frame every plane
// is, and is stored at half scale. The BGR routines clear the fourth byte of a 32-bit pixel.
using LossyOutput = void (*)(const FrameView& target, const PlanarSamples& rows);

void OutputLossyGrey(const FrameView& target, const PlanarSamples& rows);
void OutputLossyBGR(const FrameView& target, const PlanarSamples& rows);
void OutputLossyBGRA(const FrameView& target, const PlanarSamples& rows);
void AddLossyGrey(const FrameView& target, const PlanarSamples& rows);
void AddLossyBGR(const FrameView& target, const PlanarSamples& rows);
void AddLossyBGRA(const FrameView& target, const PlanarSamples& rows);

}  // namespace pimora
