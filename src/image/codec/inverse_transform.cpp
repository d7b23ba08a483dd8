#include "image/codec/inverse_transform.h"

#include <algorithm>

#include "image/codec/cosine_kernel.h"

namespace pimora {
namespace {

using payload::kBlockSide;

constexpr PassShifts kCosineShifts = {14, 16};  // A scale of 1/4.
constexpr PassShifts kLappedShifts = {16, 17};  // 1/32, since lapping gains a factor of 8.

int16_t Saturate(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }
int16_t Wrap(int value) { return static_cast<int16_t>(value); }

// A plane rotation in Q15. The two outputs use separately rounded constants.
struct Rotation {
  int Sum(int low, int high) const { return low * sum_low + high * sum_high; }
  int Difference(int low, int high) const { return low * difference_low + high * difference_high; }

  int16_t sum_low, sum_high;
  int16_t difference_low, difference_high;
};
constexpr Rotation kRotate57 = {7931, 31795, -31794, 7931};
constexpr Rotation kRotate35 = {15103, 29081, -29080, 15103};
constexpr Rotation kRotate13 = {22237, 24069, -24068, 22237};

// Rotates the four odd frequencies of a row or column. Extra precision is carried through the chain
// by scaling up kInnerBits, and kResultBits of it are kept.
template <int kStride, int kInnerBits, int kResultBits>
void RotateOddFrequencies(int16_t* values) {
  constexpr int kChainShift = 15 + kInnerBits - kResultBits;
  const int16_t first = Wrap(values[1 * kStride] * (1 << kInnerBits));
  const int16_t third = Wrap(values[3 * kStride] * (1 << kInnerBits));
  const int16_t fifth = values[5 * kStride];
  const int16_t seventh = values[7 * kStride];

  const int16_t upper = Saturate(kRotate57.Sum(fifth, seventh) >> (15 - kInnerBits));
  const int16_t lower = Saturate(kRotate35.Sum(third, upper) >> 15);
  values[7 * kStride] = Saturate(kRotate57.Difference(fifth, seventh) >> (15 - kResultBits));
  values[5 * kStride] = Saturate(kRotate35.Difference(third, upper) >> kChainShift);
  values[3 * kStride] = Saturate(kRotate13.Difference(first, lower) >> kChainShift);
  values[1 * kStride] = Saturate(kRotate13.Sum(first, lower) >> kChainShift);
}

// Leaves the block eight times as large.
void LapVertically(SampleBlock& block, SampleBlock& context) {
  for (int x = 0; x < kBlockSide; ++x) RotateOddFrequencies<kBlockSide, 4, 2>(&block[x]);
  for (int y = 0; y < kBlockSide; y += 2) {
    for (int even = y * kBlockSide; even < (y + 1) * kBlockSide; ++even) {
      const int odd = even + kBlockSide;
      const int16_t for_next = Wrap(4 * block[even] + block[odd]);
      const int16_t own = Wrap(4 * block[even] - block[odd]);
      block[even] = Wrap(context[even] + own);
      block[odd] = Wrap(context[even] - own);
      context[even] = for_next;
    }
  }
}

void LapHorizontally(SampleBlock& block, SampleBlock& context) {
  for (int y = 0; y < kBlockSide; ++y) RotateOddFrequencies<1, 0, 0>(&block[y * kBlockSide]);
  for (int even = 0; even < payload::kBlockArea; even += 2) {
    const int odd = even + 1;
    const int16_t for_next = Saturate(block[even] + block[odd]);
    const int16_t own = Saturate(block[even] - block[odd]);
    block[even] = Wrap(Saturate(context[even] + own) >> 1);
    block[odd] = Wrap(Saturate(context[even] - own) >> 1);
    context[even] = for_next;
  }
}

}  // namespace

void InverseDCTBlock(SampleBlock& block, bool fast) { InverseCosine(block, kCosineShifts, fast); }

void InverseLOTBlock(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context,
                     bool fast) {
  LapVertically(block, above_context);
  LapHorizontally(block, left_context);
  InverseCosine(block, kLappedShifts, fast);
}

}  // namespace pimora
