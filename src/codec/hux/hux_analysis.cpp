/*
 * Measures samples and spectra to pick encoding parameters: whether a block has a sudden change,
 * the stereo angle, the weight of each band and the quantiser step. The weight code compares band
 * energies with a tolerance curve. The step is then chosen from spectra scaled by the weights the
 * caller passes in. Both average square roots rather than magnitudes, so a few peaks do not decide
 * the result.
 */
#include "codec/hux/hux_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/math/rounding.h"
#include "codec/hux/hux_format.h"

namespace pimora::hux {
namespace {

using BandValues = std::array<double, kBandCount>;

constexpr size_t kTransientChunk = 64;
constexpr double kWeightExponent = 0.85;
constexpr double kLargestCoefficient = 30720;
constexpr double kLargestStep = 65535;

// Interpolates geometrically, from the low weight towards the middle one and from there down to 1.
// A low weight of 256 and a middle one of 16 give 128, 128, 32, then about 10.8, 4.9, 2.2 and 1.
// Both weights must be positive.
BandValues ToleranceCurve(const HUXEncodeParameters& parameters) {
  const double low = parameters.LowWeight;
  const double middle = parameters.MiddleWeight;
  const double lowest = low * std::pow(middle / low, 0.25);
  return {lowest,
          lowest,
          low * std::pow(middle / low, 0.75),
          std::pow(middle, 6.0 / 7),
          std::pow(middle, 4.0 / 7),
          std::pow(middle, 2.0 / 7),
          1};
}

// The square of the mean root, which single peaks sway little.
double BandEnergy(std::span<float* const> spectra, int band, int degree) {
  const size_t first = BandStart(band, degree);
  const size_t end = BandStart(band + 1, degree);
  double sum = 0;
  for (const float* spectrum : spectra) {
    for (size_t i = first; i < end; ++i) sum += std::sqrt(double{std::fabs(spectrum[i])});
  }
  // Magnitudes 0, 0, 0 and 16 have a mean root of 1, so the energy is 1 where a plain mean would
  // give 4.
  const double mean = sum / static_cast<double>((end - first) * spectra.size());
  return mean * mean;
}

}  // namespace

bool HasTransient(std::span<const float> samples, int32_t threshold) {
  double earlier_sum = 0;
  for (size_t chunk = 0; chunk < samples.size() / kTransientChunk; ++chunk) {
    const float* values = &samples[chunk * kTransientChunk];
    double roughness = 0;
    for (size_t i = 1; i < kTransientChunk; ++i) roughness += std::fabs(values[i] - values[i - 1]);
    roughness /= kTransientChunk - 1;

    // Compares with the average of all earlier chunks, so the first can never trigger. With a
    // threshold of 4 and an average of 0.5, a roughness of 2 is enough.
    if (chunk > 0 && threshold * (earlier_sum / static_cast<double>(chunk)) <= roughness) {
      return true;
    }
    earlier_sum += roughness;
  }
  return false;
}

int ChooseStereoAngle(const float* left, const float* right, size_t count) {
  double sum_x = 0;
  double sum_y = 0;
  // Reads every second value, so `count` is the number of pairs compared, not the length of the
  // arrays.
  for (size_t i = 0; i < 2 * count; i += 2) {
    // Quarter turns bring the pair into the first quadrant.
    const bool same_side = (left[i] < 0) == (right[i] < 0);
    // A pair of 3 and -1 differs in sign and is added as x = 1, y = 3.
    sum_x += std::fabs(same_side ? left[i] : right[i]);
    sum_y += std::fabs(same_side ? right[i] : left[i]);
  }
  // The angle spans 0 to 4 eighths of a half turn; equal sums give 2, and the remainder folds 4
  // back to 0.
  return RoundDoubleToInt(std::atan2(sum_y, sum_x) * 4 / (kShortPi / 2)) % 4;
}

uint32_t ChooseWeightCode(std::span<float* const> spectra, int degree,
                          const HUXEncodeParameters& parameters) {
  BandValues energies;
  double reference = 0;
  for (int band = 0; band < kBandCount; ++band) {
    energies[band] = BandEnergy(spectra, band, degree);
    // The last band with an energy of at least 1 wins, so the highest audible one is the
    // reference.
    if (energies[band] >= 1) reference = energies[band];
  }

  const BandValues tolerances = ToleranceCurve(parameters);
  uint32_t code = static_cast<uint32_t>(std::clamp(parameters.PivotWeightCode, 0, 3))
                  << kPivotCodeShift;
  for (int band = 0; band < kBandCount - 1; ++band) {
    const double ratio =
        reference == 0 ? 0
                       : std::pow(energies[band] / reference / tolerances[band], kWeightExponent);
    // Two levels per doubling: a ratio of 4 gives 4. A ratio of 0 has no logarithm and takes level
    // 0, as do all bands when there is no reference.
    const double level = ratio > 0 ? std::clamp(2 * std::log2(ratio), -15.0, 16.0) : 0;
    code |= static_cast<uint32_t>(RoundDoubleToInt(level) + kBandFieldBias)
            << (band * kBandFieldBits);
  }
  return code;
}

uint16_t ChooseStep(std::span<float* const> spectra, int degree, const float* weights,
                    double quality) {
  const size_t length = size_t{1} << degree;
  double peak = 0;
  double sum = 0;
  for (const float* spectrum : spectra) {
    for (size_t i = 0; i < length; ++i) {
      const double size = std::fabs(double{weights[i]} * spectrum[i]);
      peak = std::max(peak, size);
      // Sizes below 1 add nothing but still count in the mean, so a sparse spectrum gets a smaller
      // step.
      if (size >= 1) sum += std::sqrt(size);
    }
  }
  const double mean_root = sum / static_cast<double>(length * spectra.size());
  const double typical = mean_root * mean_root;
  // Keeps the largest coefficient within range after division: a peak of 61440 needs a step of at
  // least 2.
  const double smallest = std::max(peak / kLargestCoefficient, 1.0);
  // A typical size of 100 at quality 20 asks for a step of 5; a higher quality value means a finer
  // step.
  const double step = quality < typical ? std::max(smallest, typical / quality) : smallest;
  return static_cast<uint16_t>(RoundDoubleToInt(std::min(step, kLargestStep)));
}

}  // namespace pimora::hux
