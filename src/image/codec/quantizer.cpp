/*
 * Reduces transformed macroblocks to signed bytes. BuildQuantisationTables turns the scale curves
 * into two tables of steps and their reciprocals, and must run before QuantizeMacroblock, which
 * reads them. There ChoosePruning first judges the blocks; its verdicts and the largest quotient
 * then set one exponent for each table, and the blocks are scaled, pruned, rounded and
 * interleaved. Nothing is carried from one macroblock to the next.
 */
#include "image/codec/quantizer.h"

#include <algorithm>
#include <cmath>

#include "codec/transform/float_kernels.h"

namespace pimora {
namespace {

using payload::kBlockArea;
using payload::kBlockSide;

constexpr int kLargestStep = 256;
constexpr int kFinestExponent = -4;
constexpr int kUnpredictedExponent = -3;
constexpr float kByteRange = 128;

struct ScaleCurve {
  double lowest;
  double middle;
  double highest;

  float WeightAt(int horizontal, int vertical) const {
    const int diagonal = horizontal + vertical;
    // The divisions below need a diagonal above zero.
    if (diagonal == 0) return static_cast<float>(lowest);

    const double scale = diagonal <= 6 ? std::pow(diagonal / 6.0, 0.7) * (middle - lowest) + lowest
                                       : (highest - middle) * (diagonal * 0.125) + middle;
    const double across = static_cast<double>(horizontal) / diagonal;
    const double down = static_cast<double>(vertical) / diagonal;
    // The factor is 1 for a purely horizontal or vertical frequency and falls to 0.5 where both
    // are equal, so diagonal detail gets coarser steps.
    return static_cast<float>(scale * (across * across + down * down));
  }
};

float MeanMagnitude(const CoefficientBlock& block, int first, int count) {
  float sum = 0;
  for (int i = first; i < first + count; ++i) sum += std::abs(block[i]);
  return sum / static_cast<float>(count);
}

// An exponent counts half octaves: 1, 1.5, 2, 3, 4, 6...
float StepFactor(int exponent) {
  // The shift rounds down, so negative exponents work too: -3 is 1.5 / 4 = 0.375.
  return 1.0f / std::ldexp((exponent & 1) ? 1.5f : 1.0f, exponent >> 1);
}

// Raises the exponent until the largest quotient fits a signed byte.
int FitExponent(int exponent, float largest_quotient) {
  // From exponent 0, a quotient of 300 is halved to 75 at exponent 4; that is below 96, so the
  // exponent returns to 3 and the result is 300 / 3 = 100. From -3, a quotient of 71 starts at
  // 189, one step leaves 142, and the last loop brings it to about 95 at -1.
  float largest = largest_quotient * StepFactor(exponent);
  if (largest >= 1.5f * kByteRange) {
    while (largest > kByteRange) {
      largest /= 2;
      exponent += 2;
    }
    if (largest < 0.75f * kByteRange) --exponent;
  } else if (largest > kByteRange) {
    ++exponent;
  }
  // Those half steps have the right size only from an even exponent; from an odd one they can leave
  // a coefficient, often the block's mean, to be clipped.
  while (largest_quotient * StepFactor(exponent) > kByteRange) ++exponent;
  return exponent;
}

}  // namespace

Quantizer::Quantizer(const TOVAKEncodeParameters& parameters,
                     const payload::MacroblockLayout& layout, bool lapped, bool is_difference)
    : parameters_(parameters), layout_(layout), lapped_(lapped), is_difference_(is_difference) {}

// The curve is laid out in raster order although the tables are applied in scan order. That only
// shapes the loss, since the decoder applies them the same way, and the presets are tuned to it.
void Quantizer::BuildQuantisationTables(double scale) {
  for (int table = 0; table < 2; ++table) {
    const ScaleCurve curve = {scale * parameters_.lowest_scale[table],
                              scale * parameters_.middle_scale[table],
                              scale * parameters_.highest_scale[table]};
    for (int index = 0; index < kBlockArea; ++index) {
      SetStep(table, index, curve.WeightAt(index % kBlockSide, index / kBlockSide));
      const int frequency = payload::kZigZag[index];
      if (lapped_ && frequency / kBlockSide % 2 == 1) {
        // Starts from the step just set and makes it finer for odd vertical frequencies, more so
        // if the horizontal one is odd too: a step of 7 becomes 7 / 1.75 = 4.
        SetStep(table, index, reciprocals_[table][index] * (frequency % 2 == 1 ? 1.75f : 1.4f));
      }
    }
  }
}

void Quantizer::SetStep(int table, int index, float weight) {
  // A weight near zero takes the largest step instead of being divided by, and weights above 1
  // stop at a step of 1.
  const int step = weight > 0.0001f
                       ? std::clamp(static_cast<int>(std::lrint(1.0 / weight)), 1, kLargestStep)
                       : kLargestStep;
  // Stored less one, so that a step of 256 fits the byte.
  tables_[table][index] = static_cast<uint8_t>(step - 1);
  reciprocals_[table][index] = 1.0f / static_cast<float>(step);
}

void Quantizer::QuantizeMacroblock(const CoefficientBlock* blocks, bool unpredicted, int8_t* bytes,
                                   int8_t* exponents) const {
  const int block_count = layout_.block_count;
  std::array<Pruning, payload::kMaxBlocksPerMacroblock> prunings{};
  std::array<int, 2> finer_steps{};
  for (int index = 0; index < block_count; ++index) {
    const int table = layout_.blocks[index].Table();
    prunings[index] = ChoosePruning(blocks[index], table);
    finer_steps[table] += prunings[index].finer_steps;
  }

  for (int table = 0; table < 2; ++table) {
    // A single finer step changes nothing, since 1 - 1 is 0; two give -1. Four blocks asking for 2
    // each give -7, which is clamped to -4. FitExponent may then raise the exponent again to avoid
    // overflow.
    const int wanted =
        unpredicted ? kUnpredictedExponent : std::clamp(1 - finer_steps[table], kFinestExponent, 0);
    exponents[table] = static_cast<int8_t>(FitExponent(wanted, LargestQuotient(blocks, table)));
  }

  for (int index = 0; index < block_count; ++index) {
    const auto& place = layout_.blocks[index];
    CoefficientBlock quotients = blocks[index];
    MultiplyFloats(quotients.data(), reciprocals_[place.Table()].data(), kBlockArea);
    ScaleFloats(quotients.data(), StepFactor(exponents[place.Table()]), kBlockArea);
    // Pruning follows the scaling, so its limits are in units of the final step.
    Prune(quotients, prunings[index]);

    std::array<int8_t, kBlockArea> rounded;
    FloatsToSignedBytes(rounded.data(), quotients.data(), kBlockArea);
    if (!lapped_ && place.IndexInPlane() > 0) {
      // Group 0 already holds the mean of the plane's first block, and the plane's other blocks
      // store their difference from it, wrapped to a byte. Lapped blocks keep their own value.
      rounded[0] = static_cast<int8_t>(rounded[0] - bytes[index - place.IndexInPlane()]);
    }
    // With 6 blocks, coefficient 1 of block 0 lands at byte 6, right after the six means.
    for (int i = 0; i < kBlockArea; ++i) bytes[i * block_count + index] = rounded[i];
  }
}

Quantizer::Pruning Quantizer::ChoosePruning(const CoefficientBlock& block, int table) const {
  const int threshold = parameters_.threshold[table];
  const int cut_off = std::min(parameters_.cut_off[table], kBlockArea);
  const int lower_threshold = threshold > 0 ? threshold - 1 : threshold;
  const int later_cut_off = (cut_off + kBlockArea) / 2;

  const float mean = std::abs(block[0]);
  const float slope = MeanMagnitude(block, 1, 2);
  const float low = MeanMagnitude(block, 1, 27);
  const float high = MeanMagnitude(block, 28, 36);

  const bool is_smooth = high * 4 <= low && low * 64 <= mean;
  // An empty block passes as smooth too, since both comparisons allow equality.
  if (is_smooth) return {lapped_ ? threshold : lower_threshold, cut_off};
  if (low >= 2 * high) return {threshold, cut_off};

  if (is_difference_) {
    return mean < 3 * low ? Pruning{threshold / 2, later_cut_off} : Pruning{threshold, cut_off};
  }
  const auto detail_exceeds = [&](float ratio) {
    return mean < ratio * low || (mean <= ratio * slope && slope < 3 * low);
  };
  // The strongest detail keeps its full length, halves the threshold and asks for two finer steps;
  // the next grade asks for one.
  if (detail_exceeds(8)) return {threshold / 2, kBlockArea, 2};
  if (detail_exceeds(16)) return {lower_threshold, later_cut_off, 1};
  return {threshold, cut_off};
}

float Quantizer::LargestQuotient(const CoefficientBlock* blocks, int table) const {
  float largest = 0;
  for (int index = 0; index < layout_.block_count; ++index) {
    if (layout_.blocks[index].Table() != table) continue;
    for (int i = 0; i < kBlockArea; ++i) {
      // Measured before the exponent is applied. A table without blocks yields 0, which leaves the
      // wanted exponent as it is.
      largest = std::max(largest, std::abs(blocks[index][i]) * reciprocals_[table][i]);
    }
  }
  return largest;
}

void Quantizer::Prune(CoefficientBlock& quotients, const Pruning& pruning) const {
  constexpr int kLowestPositions = 3;
  std::fill(quotients.begin() + std::max(pruning.cut_off, 0), quotients.end(), 0.0f);
  // A threshold of 0 turns off the tests below, but the cut-off above still applies.
  if (pruning.threshold == 0) return;

  double limit = 0.6 * pruning.threshold;
  if (is_difference_) {
    const auto end = quotients.begin() + kLowestPositions;
    const auto small =
        std::find_if(quotients.begin(), end, [](float value) { return std::abs(value) < 0.7f; });
    // Clears no more than one of the three lowest positions, the first that is small: 5, 0.6, 0.6
    // becomes 5, 0, 0.6.
    if (small != end) *small = 0;
    limit += 0.6;
  }
  for (int i = kLowestPositions; i < kBlockSide; ++i) {
    if (std::abs(quotients[i]) < limit) quotients[i] = 0;
    limit += 0.8 * pruning.threshold / kBlockArea;
  }
}

}  // namespace pimora
