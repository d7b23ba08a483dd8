// The decoder's side of motion: a difference frame's modes and vectors, and the prediction that
// they cut out of the reference frames.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "image/codec/frame_view.h"
#include "image/codec/payload.h"

namespace pimora {

class TOVAKDecodeContext;

class MotionCompensation {
 public:
  struct References {
    FrameView earlier;
    FrameView later;  // May be without pixels.
    bool whole_pixels = false;
  };

  explicit MotionCompensation(payload::MacroblockGrid grid);

  ZAMError Read(TOVAKDecodeContext& context);

  // One mode everywhere and no motion.
  void Reset(payload::Mode mode);

  const uint8_t* Modes() const { return modes_.data(); }

  // The references have the destination's size and depth, and one of them may be the destination.
  void PredictMacroBlockRow(const FrameView& destination, int line,
                            const References& references) const;

 private:
  void AccumulateVectors();

  payload::MacroblockGrid grid_;
  std::vector<uint8_t> modes_;
  std::vector<uint8_t> vectors_;
};

// Reads one run of gamma-coded bytes that starts with its own run flag.
ZAMError ReadGammaSegment(TOVAKDecodeContext& context, uint8_t* bytes, size_t count);

}  // namespace pimora
