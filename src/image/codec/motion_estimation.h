// The encoder's side of motion: for each macroblock, find where the reference frames show it best,
// and keep only what that prediction misses.
#pragma once

#include <cstdint>
#include <vector>

#include "image/codec/frame_view.h"

namespace pimora {

// In the form in which a difference frame stores them.
struct MotionTables {
  static constexpr int32_t kNothingPredicted = 0x7FFFFFFF;

  std::vector<uint8_t> modes;
  std::vector<uint8_t> vectors;
  bool bidirectional = false;
  int32_t change = kNothingPredicted;  // The largest change measure of a predicted macroblock.
};

// Replaces the frame by its residual at half scale. The references have the frame's size and depth;
// `later` may be without pixels.
MotionTables SubtractMotion(const FrameView& frame, const FrameView& earlier,
                            const FrameView& later);

}  // namespace pimora
