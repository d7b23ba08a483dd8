// The quality settings of the lossy codec. A scale is the reciprocal of a quantisation step, so
// larger is finer.
#pragma once

#include <cstdint>

namespace pimora {

struct TOVAKEncodeParameters {
  // smoothing
  static constexpr uint32_t kSmoothIntoTarget = 0x1;
  static constexpr uint32_t kSmoothInPlace = 0x2;

  // Index 0 is for luminance and alpha, index 1 for the colour differences.
  uint32_t smoothing = 0;
  float lowest_scale[2] = {0.5f, 0.3f};
  float middle_scale[2] = {0.25f, 0.2f};
  float highest_scale[2] = {0.25f, 0.2f};
  int32_t threshold[2] = {0, 0};  // Drops small coefficients; 0 is off.
  int32_t cut_off[2] = {64, 64};  // Drops coefficients from this scan position on.

  // A frame whose change measure reaches this becomes a key frame.
  int32_t scene_threshold = 288;
  float difference_factor = 1.0f;
  float bidirectional_factor = 0.9f;

  // Rate control, on when lower < upper: the wanted size of a frame's coefficients in bytes.
  uint32_t upper_bound = 0;
  uint32_t lower_bound = 0;

  // These settings are for key frames; the other kinds get theirs from them.
  TOVAKEncodeParameters ForDifferenceFrames() const;
  TOVAKEncodeParameters ForBidirectionalFrames() const;
};

}  // namespace pimora
