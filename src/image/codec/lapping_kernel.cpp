#include "image/codec/lapping_kernel.h"

#include <algorithm>
#include <cstdint>

// A row of a block fills 128 bits, and its products 256.
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_AVX3 | HWY_AVX3_DL)
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/codec/lapping_kernel.cpp"
#include <hwy/foreach_target.h>  // Must come before the other Highway headers.
#include <hwy/highway.h>

#ifndef PIMORA_LAPPING_CONSTANTS
#define PIMORA_LAPPING_CONSTANTS
namespace pimora {
namespace {

using payload::kBlockSide;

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

// The vertical rotation carries extra precision through its chain (see RotateOddFrequencies); the
// horizontal one carries none.
constexpr int kVerticalInnerBits = 4;
constexpr int kVerticalResultBits = 2;

}  // namespace
}  // namespace pimora
#endif

HWY_BEFORE_NAMESPACE();
namespace pimora::HWY_NAMESPACE {
namespace {

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128 || HWY_HAVE_SCALABLE

void Lap(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context) {
  LapBlockScalar(block, left_context, above_context);
}

#else

namespace hn = hwy::HWY_NAMESPACE;
using Samples = hn::CappedTag<int16_t, kBlockSide>;
using Row = hn::Vec<Samples>;
using Rows = Row[kBlockSide];

// low * low_factor + high * high_factor, lane by lane at 32 bits, shifted down and saturated to 16.
template <int kShift>
HWY_INLINE Row Rotate(Row low, int16_t low_factor, Row high, int16_t high_factor) {
  const Samples samples;
  const hn::Half<Samples> half;
  const hn::Rebind<int32_t, decltype(half)> words;
  const auto part = [&](auto low_half, auto high_half) {
    const auto sums = hn::PromoteTo(words, low_half) * hn::Set(words, low_factor) +
                      hn::PromoteTo(words, high_half) * hn::Set(words, high_factor);
    return hn::DemoteTo(half, hn::ShiftRight<kShift>(sums));
  };
  const auto lower = part(hn::LowerHalf(half, low), hn::LowerHalf(half, high));
  const auto upper = part(hn::UpperHalf(half, low), hn::UpperHalf(half, high));
  return hn::Combine(samples, upper, lower);
}

template <int kInnerBits, int kResultBits>
HWY_INLINE void RotateOddFrequencies(Rows& rows) {
  constexpr int kChainShift = 15 + kInnerBits - kResultBits;
  const Row first = hn::ShiftLeft<kInnerBits>(rows[1]);
  const Row third = hn::ShiftLeft<kInnerBits>(rows[3]);
  const Row fifth = rows[5];
  const Row seventh = rows[7];

  const Row upper = Rotate<15 - kInnerBits>(fifth, kRotate57.sum_low, seventh, kRotate57.sum_high);
  const Row lower = Rotate<15>(third, kRotate35.sum_low, upper, kRotate35.sum_high);
  rows[7] =
      Rotate<15 - kResultBits>(fifth, kRotate57.difference_low, seventh, kRotate57.difference_high);
  rows[5] = Rotate<kChainShift>(third, kRotate35.difference_low, upper, kRotate35.difference_high);
  rows[3] = Rotate<kChainShift>(first, kRotate13.difference_low, lower, kRotate13.difference_high);
  rows[1] = Rotate<kChainShift>(first, kRotate13.sum_low, lower, kRotate13.sum_high);
}

// In three rounds of interleaving: of samples, of pairs of them and of fours.
HWY_INLINE void Transpose(Rows& rows) {
  const Samples samples;
  const hn::RepartitionToWide<Samples> pairs;
  const hn::RepartitionToWide<decltype(pairs)> fours;
  const auto interleave = [&](auto tag, Row a, Row b, Row& lower, Row& upper) {
    lower =
        hn::BitCast(samples, hn::InterleaveLower(tag, hn::BitCast(tag, a), hn::BitCast(tag, b)));
    upper =
        hn::BitCast(samples, hn::InterleaveUpper(tag, hn::BitCast(tag, a), hn::BitCast(tag, b)));
  };
  // mixed[k] holds rows 2k and 2k + 1 of columns 0 to 3, in pairs; mixed[k + 4] of columns 4 to 7.
  Rows mixed;
  for (int k = 0; k < 4; ++k)
    interleave(samples, rows[2 * k], rows[2 * k + 1], mixed[k], mixed[k + 4]);
  // For the columns from `first`: fours[first] holds rows 0 to 3 of its first two columns, and
  // fours[first + 1] of the next two; fours[first + 2] and fours[first + 3] the same of rows 4
  // to 7.
  Rows quarters;
  for (const int first : {0, 4}) {
    interleave(pairs, mixed[first], mixed[first + 1], quarters[first], quarters[first + 1]);
    interleave(pairs, mixed[first + 2], mixed[first + 3], quarters[first + 2], quarters[first + 3]);
  }
  for (const int first : {0, 4}) {
    interleave(fours, quarters[first], quarters[first + 2], rows[first], rows[first + 1]);
    interleave(fours, quarters[first + 1], quarters[first + 3], rows[first + 2], rows[first + 3]);
  }
}

void Lap(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context) {
  const Samples samples;
  Rows rows;
  for (int y = 0; y < kBlockSide; ++y) rows[y] = hn::LoadU(samples, &block[y * kBlockSide]);

  RotateOddFrequencies<kVerticalInnerBits, kVerticalResultBits>(rows);
  for (int even = 0; even < kBlockSide; even += 2) {
    int16_t* kept = &above_context[even * kBlockSide];
    const Row context = hn::LoadU(samples, kept);
    const Row upper = hn::ShiftLeft<2>(rows[even]);
    const Row lower = rows[even + 1];
    hn::StoreU(upper + lower, samples, kept);
    const Row own = upper - lower;
    rows[even] = context + own;
    rows[even + 1] = context - own;
  }

  Transpose(rows);
  RotateOddFrequencies<0, 0>(rows);
  for (int even = 0; even < kBlockSide; even += 2) {
    int16_t* kept = &left_context[even * kBlockSide];
    const Row context = hn::LoadU(samples, kept);
    const Row left = rows[even];
    const Row right = rows[even + 1];
    hn::StoreU(hn::SaturatedAdd(left, right), samples, kept);
    const Row own = hn::SaturatedSub(left, right);
    rows[even] = hn::ShiftRight<1>(hn::SaturatedAdd(context, own));
    rows[even + 1] = hn::ShiftRight<1>(hn::SaturatedSub(context, own));
  }
  Transpose(rows);

  for (int y = 0; y < kBlockSide; ++y) hn::StoreU(rows[y], samples, &block[y * kBlockSide]);
}

#endif

}  // namespace
}  // namespace pimora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pimora {
namespace {

HWY_EXPORT(Lap);

int16_t Saturate(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }
int16_t Wrap(int value) { return static_cast<int16_t>(value); }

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
  RotateOddFrequencies<kVerticalInnerBits, kVerticalResultBits>(block);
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

void LapBlock(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context) {
  HWY_DYNAMIC_DISPATCH(Lap)(block, left_context, above_context);
}

void LapBlockScalar(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context) {
  LapVertically(block, above_context);
  SampleBlock columns = Transposed(block);
  LapHorizontally(columns, left_context);
  block = Transposed(columns);
}

}  // namespace pimora
#endif
