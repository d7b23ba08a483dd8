/*
 * Holds the quality presets and derives the settings of predicted frames from those of key frames.
 * Both derivations go through Derive, which rescales the quantiser, moves the cut-off towards the
 * end of the scan and shrinks the rate bounds. ApplyPreset fills caller-owned structures only, so
 * it belongs before Initialize and SetParameters, which copy them.
 */
#include "image/codec/encoder_parameters.h"

#include <algorithm>
#include <iterator>

#include "image/codec/encoder.h"

namespace pimora {
namespace {

using Info = YAVImageInfoHeader;

// A preset joins the encoder's parameters with the header fields that must go with them.
struct Preset {
  TOVAKEncodeParameters parameters;
  uint32_t transformation;
  uint32_t sampling;
};

// clang-format off
constexpr Preset kPresets[] = {
    {{0, {0.5f, 0.35f}, {0.3f, 0.25f}, {0.2f, 0.2f}, {0, 0}, {64, 64}, 288, 1.5f, 1.0f, 0, 0},
     Info::kCosineTransform, Info::kSampling444},
    {{0, {0.25f, 0.2f}, {0.06f, 0.05f}, {0.03f, 0.025f}, {0, 0}, {64, 64}, 288, 1.5f, 1.0f, 0, 0},
     Info::kCosineTransform, Info::kSampling411},
    {{2, {0.2f, 0.18f}, {0.05f, 0.04f}, {0.025f, 0.02f}, {1, 1}, {63, 63}, 288, 1.2f, 0.85f, 0, 0},
     Info::kCosineTransform, Info::kSampling411},
    {{3, {0.15f, 0.1f}, {0.04f, 0.025f}, {0.02f, 0.01f}, {1, 1}, {43, 43}, 320, 1.2f, 0.85f,
      8000, 6000}, Info::kCosineTransform, Info::kSampling411},
    {{3, {0.15f, 0.1f}, {0.03f, 0.02f}, {0.02f, 0.01f}, {1, 1}, {36, 36}, 384, 1.0f, 0.7f,
      6000, 4000}, Info::kCosineTransform, Info::kSampling411},
    {{3, {0.12f, 0.09f}, {0.02f, 0.02f}, {0.01f, 0.01f}, {1, 1}, {28, 28}, 384, 0.9f, 0.6f,
      4000, 3000}, Info::kLappedTransform, Info::kSampling411},
    {{3, {0.12f, 0.09f}, {0.02f, 0.02f}, {0.01f, 0.01f}, {2, 2}, {28, 28}, 384, 0.9f, 0.6f,
      3000, 2000}, Info::kLappedTransform, Info::kSampling411},
};
// clang-format on

uint32_t ScaleBound(uint32_t bound, float factor, double share) {
  const double scaled = double{static_cast<float>(bound)} * factor * share;
  // A negative or NaN product fails the comparison and gives 0, and the cap keeps the conversion
  // within range, since casting a larger double would be undefined.
  return scaled > 0 ? static_cast<uint32_t>(std::min(scaled, double{UINT32_MAX})) : 0;
}

TOVAKEncodeParameters Derive(TOVAKEncodeParameters derived, float factor, double upper_share,
                             double lower_share) {
  for (int table = 0; table < 2; ++table) {
    // Scaled first because the next two lines build on the new value; the key frame's own middle
    // and highest scales are dropped. A lowest scale of 0.15 with factor 1.2 gives 0.18, 0.135 and
    // 0.09.
    derived.lowest_scale[table] *= factor;
    derived.middle_scale[table] = 0.75f * derived.lowest_scale[table];
    derived.highest_scale[table] = 0.5f * derived.lowest_scale[table];
    // Keeps a third of the distance to 64, so 43 becomes 64 - 21 / 3 = 57. The 64-bit subtraction
    // cannot overflow for extreme settings.
    derived.cut_off[table] = static_cast<int32_t>(64 - (int64_t{64} - derived.cut_off[table]) / 3);
  }
  derived.upper_bound = ScaleBound(derived.upper_bound, factor, upper_share);
  derived.lower_bound = ScaleBound(derived.lower_bound, factor, lower_share);
  return derived;
}

}  // namespace

TOVAKEncodeParameters TOVAKEncodeParameters::ForDifferenceFrames() const {
  // Bounds of 8000 and 6000 with factor 1.2 become 6240 and 2880.
  return Derive(*this, difference_factor, 0.65, 0.4);
}

TOVAKEncodeParameters TOVAKEncodeParameters::ForBidirectionalFrames() const {
  TOVAKEncodeParameters derived = Derive(*this, bidirectional_factor, 0.5, 0.333);
  // Halves the remaining distance once more, so a key frame's 43 goes through 57 to 60.
  for (int32_t& position : derived.cut_off) position = (position + 64) / 2;
  return derived;
}

ZAMError TOVAKEncoder::ApplyPreset(int index, PARAMETER& parameters, YAVImageInfoHeader& info) {
  // A bad index leaves both outputs untouched.
  if (index < 0 || index >= std::ssize(kPresets)) return zamErrGeneral;
  const Preset& preset = kPresets[index];
  parameters = preset.parameters;
  info.version = Info::kVersionPreset;
  info.transformation = preset.transformation;
  info.architecture = Info::kGammaCoder;
  info.sampling = preset.sampling;
  info.blocking_degree = 3;
  return zamErrSuccess;
}

}  // namespace pimora
