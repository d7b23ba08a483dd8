/*
 * Holds the arithmetic that both sides of the codec have to share exactly: the layout of a lossy
 * block, the weights and the rotations. ExpandWeights turns the band fields of a code into one
 * weight per coefficient, and its callers then overwrite the last one with the step. Encoder and
 * decoder call the same functions, so a change here alters how existing streams decode.
 */
#include "codec/hux/hux_format.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/math/rounding.h"

namespace pimora::hux {
namespace {

constexpr size_t kPivotSpacing = 16;

int BandCentre(int band, int degree) {
  return static_cast<int>(BandStart(band, degree) + BandStart(band + 1, degree)) / 2;
}

double BandWeight(uint32_t weight_code, int band) {
  if (band == kBandCount - 1) return 1.0;
  const uint32_t field = (weight_code >> (band * kBandFieldBits)) % (1 << kBandFieldBits);
  // A field of 15 is a weight of 1, and each 2 more halve it: 17 gives 0.5.
  return 1.0 / std::exp2((static_cast<int>(field) - kBandFieldBias) * 0.5);
}

}  // namespace

// A partial sub-block counts as a whole one: 5000 samples in sub-blocks of 2048 make 3. Later
// initializers use earlier members, so the order of declaration matters.
BlockLayout::BlockLayout(const HUXSoundInfoHeader& info, uint32_t sample_count)
    : degree(static_cast<int>(info.subband_degree)),
      sub_block_length(size_t{1} << degree),
      sub_block_count((sample_count + sub_block_length - 1) >> degree),
      group_width(
          info.transformation == HUXSoundInfoHeader::kLossyRotatedStereo ? info.channel_count : 1),
      group_count(info.channel_count / group_width) {}

void ExpandWeights(uint32_t weight_code, int degree, float* weights) {
  const size_t length = size_t{1} << degree;
  double weight = BandWeight(weight_code, 0);
  int centre = BandCentre(0, degree);
  std::fill_n(weights, centre, static_cast<float>(weight));

  // The weights run in straight lines between band centres; for degree 11 the first centres are
  // 16, 48 and 96.
  for (int band = 1; band < kBandCount; ++band) {
    const double next_weight = BandWeight(weight_code, band);
    const int distance = BandCentre(band, degree) - centre;
    const double slope = (next_weight - weight) / distance;
    for (int i = 0; i < distance; ++i) weights[centre + i] = static_cast<float>(weight + i * slope);
    weight = next_weight;
    centre += distance;
  }
  std::fill(weights + centre, weights + length, 1.0f);

  // The rotations gather energy at the end of each chain, so those values get finer steps.
  const float boost = static_cast<float>((weight_code >> kPivotCodeShift) + 2) / 2;
  // The boost is 1, 1.5, 2 or 2.5, at positions 15, 31, 47 and so on.
  for (size_t i = kPivotSpacing - 1; i < length; i += kPivotSpacing) weights[i] *= boost;
}

PlaneRotation AngleRotation(int angle) {
  const double radians = angle * kShortPi / 8;
  return {static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians))};
}

// The tables are built once, on first use. The degree is not checked here and has to lie from
// kMinDegree to kMaxDegree.
const RotationTable& RotationTableFor(int degree) {
  static const auto tables = [] {
    std::array<RotationTable, kMaxDegree + 1> made;
    for (int each = kMinDegree; each <= kMaxDegree; ++each) made[each] = CreateRotationTable(each);
    return made;
  }();
  return tables[degree];
}

}  // namespace pimora::hux
