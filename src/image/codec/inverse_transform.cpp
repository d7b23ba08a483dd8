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

int Index(int row, int lane) { return row * kBlockSide + lane; }

// Rotates the four odd frequencies of each of the eight columns, lane by lane, so that the
// compiler can work on all of them at once. Extra precision is carried through the chain by scaling
// up kInnerBits, and kResultBits of it are kept.
template <int kInnerBits, int kResultBits>
void RotateOddFrequencies(SampleBlock& block) {
  constexpr int kChainShift = 15 + kInnerBits - kResultBits;
  for (int lane = 0; lane < kBlockSide; ++lane) {
    const int16_t first = Wrap(block[Index(1, lane)] * (1 << kInnerBits));
    const int16_t third = Wrap(block[Index(3, lane)] * (1 << kInnerBits));
    const int16_t fifth = block[Index(5, lane)];
    const int16_t seventh = block[Index(7, lane)];

    const int16_t upper = Saturate(kRotate57.Sum(fifth, seventh) >> (15 - kInnerBits));
    const int16_t lower = Saturate(kRotate35.Sum(third, upper) >> 15);
    block[Index(7, lane)] = Saturate(kRotate57.Difference(fifth, seventh) >> (15 - kResultBits));
    block[Index(5, lane)] = Saturate(kRotate35.Difference(third, upper) >> kChainShift);
    block[Index(3, lane)] = Saturate(kRotate13.Difference(first, lower) >> kChainShift);
    block[Index(1, lane)] = Saturate(kRotate13.Sum(first, lower) >> kChainShift);
  }
}

SampleBlock Transposed(const SampleBlock& block) {
  SampleBlock transposed;
  for (int row = 0; row < kBlockSide; ++row) {
    for (int lane = 0; lane < kBlockSide; ++lane)
      transposed[Index(lane, row)] = block[Index(row, lane)];
  }
  return transposed;
}

// Leaves the block eight times as large. The context keeps its share in its even rows.
void LapVertically(SampleBlock& block, SampleBlock& context) {
  RotateOddFrequencies<4, 2>(block);
  for (int even = 0; even < kBlockSide; even += 2) {
    for (int lane = 0; lane < kBlockSide; ++lane) {
      int16_t& upper = block[Index(even, lane)];
      int16_t& lower = block[Index(even + 1, lane)];
      int16_t& kept = context[Index(even, lane)];
      const int16_t for_next = Wrap(4 * upper + lower);
      const int16_t own = Wrap(4 * upper - lower);
      upper = Wrap(kept + own);
      lower = Wrap(kept - own);
      kept = for_next;
    }
  }
}

// The same across, on the transposed block, whose rows are the block's columns. The context is
// kept transposed as well.
void LapHorizontally(SampleBlock& columns, SampleBlock& context) {
  RotateOddFrequencies<0, 0>(columns);
  for (int even = 0; even < kBlockSide; even += 2) {
    for (int lane = 0; lane < kBlockSide; ++lane) {
      int16_t& left = columns[Index(even, lane)];
      int16_t& right = columns[Index(even + 1, lane)];
      int16_t& kept = context[Index(even, lane)];
      const int16_t for_next = Saturate(left + right);
      const int16_t own = Saturate(left - right);
      left = Wrap(Saturate(kept + own) >> 1);
      right = Wrap(Saturate(kept - own) >> 1);
      kept = for_next;
    }
  }
}

}  // namespace

void InverseDCTBlock(SampleBlock& block, bool fast) { InverseCosine(block, kCosineShifts, fast); }

void InverseLOTBlock(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context,
                     bool fast) {
  LapVertically(block, above_context);
  SampleBlock columns = Transposed(block);
  LapHorizontally(columns, left_context);
  block = Transposed(columns);
  InverseCosine(block, kLappedShifts, fast);
}

}  // namespace pimora
