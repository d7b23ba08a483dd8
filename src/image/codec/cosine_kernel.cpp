/*
 * Turns an 8x8 block of coefficients into samples in place, with a pass over the rows and then one
 * over the columns. Highway includes this text again for the instruction sets it builds, so the
 * basis table has a guard of its own and the entry points sit under HWY_ONCE. InverseCosine()
 * picks a TransformBlock() at run time, which on scalar, emulated and scalable targets leads to
 * InverseCosineScalar(). Vector and scalar code must wrap, shift and saturate alike, so a change
 * to one belongs in both.
 */
#include "image/codec/cosine_kernel.h"

#include <algorithm>
#include <cstring>

// A row of a block fills at most 256 bits.
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_AVX3 | HWY_AVX3_DL)
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/codec/cosine_kernel.cpp"
#include <hwy/foreach_target.h>  // Must come before the other Highway headers.
#include <hwy/highway.h>

#ifndef PIMORA_COSINE_BASIS
#define PIMORA_COSINE_BASIS
namespace pimora {
namespace {

using payload::kBlockSide;

// About 2^14 * cos((2 * sample + 1) * frequency * pi / 16), as [frequency][sample].
constexpr int16_t kBasis[kBlockSide][kBlockSide] = {
    {16385, 16385, 16385, 16385, 16385, 16385, 16385, 16385},
    {16069, 13623, 9103, 3197, -3196, -9102, -13623, -16069},
    {15137, 6271, -6270, -15137, -15137, -6270, 6271, 15137},
    {13623, -3196, -16069, -9102, 9103, 16069, 3197, -13623},
    {11585, -11585, -11585, 11585, 11585, -11585, -11585, 11585},
    {9103, -16069, 3197, 13623, -13623, -3196, 16069, -9102},
    {6271, -15137, 15137, -6270, -6270, 15137, -15137, 6271},
    {3197, -9102, 13623, -16069, 16069, -13623, 9103, -3196},
};

// The same with two neighbouring frequencies in each word, as the multiply-add takes them.
constexpr auto kBasisPairs = [] {
  std::array<std::array<int32_t, kBlockSide>, kBlockSide / 2> pairs{};
  for (size_t pair = 0; pair < pairs.size(); ++pair) {
    for (size_t sample = 0; sample < kBlockSide; ++sample) {
      // The cast keeps a negative low half from sign-extending over the high one. Pair 1 at sample
      // 2 holds -6270 below and -16069 above; uncast, the upper 16 bits would all be ones.
      pairs[pair][sample] =
          static_cast<uint16_t>(kBasis[2 * pair][sample]) | kBasis[2 * pair + 1][sample] << 16;
    }
  }
  return pairs;
}();

}  // namespace
}  // namespace pimora
#endif

HWY_BEFORE_NAMESPACE();
namespace pimora::HWY_NAMESPACE {
namespace {

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128 || HWY_HAVE_SCALABLE

void TransformBlock(SampleBlock& block, PassShifts shifts, bool fast) {
  InverseCosineScalar(block, shifts, fast);
}

#else

namespace hn = hwy::HWY_NAMESPACE;
using Words = hn::CappedTag<int32_t, kBlockSide>;
using Vector = hn::Vec<Words>;

// Each word is two 16-bit values; gives the sum of their two products.
HWY_INLINE Vector MultiplyPairs(Vector left, Vector right) {
  const hn::Repartition<int16_t, Words> halves;
  Vector rest = hn::Zero(Words());
  const Vector sums = hn::ReorderWidenMulAccumulate(
      Words(), hn::BitCast(halves, left), hn::BitCast(halves, right), hn::Zero(Words()), rest);
  // Which products land in `sums` and which in `rest` depends on the target. This brings the two
  // of one word together in its own lane, which a plain addition would not ensure.
  return hn::RearrangeToOddPlusEven(sums, rest);
}

template <size_t kPairs>
HWY_INLINE Vector TransformRow(const int16_t* row, size_t x, int shift) {
  const Words words;
  Vector sums = hn::Zero(words);
  HWY_UNROLL(4)
  for (size_t pair = 0; pair < kPairs; ++pair) {
    int32_t two;
    std::memcpy(&two, row + 2 * pair, sizeof two);
    sums += MultiplyPairs(hn::Set(words, two), hn::LoadU(words, &kBasisPairs[pair][x]));
  }
  // Saturated already here, since the next pass packs the result into 16 bits.
  return hn::Clamp(hn::ShiftRightSame(sums, shift), hn::Set(words, -32768), hn::Set(words, 32767));
}

template <size_t kPairs>
HWY_INLINE void TransformPairs(SampleBlock& block, PassShifts shifts) {
  const Words words;
  const hn::Rebind<int16_t, Words> samples;
  // With four lanes the loop over x runs twice, and its first round overwrites coefficients that
  // the second still reads.
  const SampleBlock input = block;
  for (size_t x = 0; x < kBlockSide; x += hn::Lanes(words)) {
    Vector rows[kPairs];
    HWY_UNROLL(4)
    for (size_t pair = 0; pair < kPairs; ++pair) {
      const int16_t* row = &input[2 * pair * kBlockSide];
      const Vector even = TransformRow<kPairs>(row, x, shifts.rows);
      const Vector odd = TransformRow<kPairs>(row + kBlockSide, x, shifts.rows);
      // The mask drops the sign bits of the even value: -1 with an odd 2 gives 0x0002FFFF, and
      // unmasked the 2 would be lost.
      rows[pair] = (even & hn::Set(words, 0xFFFF)) | hn::ShiftLeft<16>(odd);
    }
    for (size_t y = 0; y < kBlockSide; ++y) {
      Vector sums = hn::Zero(words);
      HWY_UNROLL(4)
      for (size_t pair = 0; pair < kPairs; ++pair) {
        sums += MultiplyPairs(rows[pair], hn::Set(words, kBasisPairs[pair][y]));
      }
      hn::StoreU(hn::DemoteTo(samples, hn::ShiftRightSame(sums, shifts.columns)), samples,
                 &block[y * kBlockSide + x]);
    }
  }
}

void TransformBlock(SampleBlock& block, PassShifts shifts, bool fast) {
  // Two pairs cover frequencies 0 to 3. Coefficients outside that corner are ignored, so the
  // result equals the full one when they are zero.
  if (fast) return TransformPairs<kBlockSide / 4>(block, shifts);
  TransformPairs<kBlockSide / 2>(block, shifts);
}

#endif

}  // namespace
}  // namespace pimora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pimora {
namespace {

HWY_EXPORT(TransformBlock);

// One pass over the rows of `in`, leaving them as the columns of the result.
SampleBlock TransformRows(const SampleBlock& in, int rows, int frequencies, int shift) {
  SampleBlock out{};
  for (int row = 0; row < rows; ++row) {
    for (int sample = 0; sample < kBlockSide; ++sample) {
      int64_t sum = 0;
      for (int frequency = 0; frequency < frequencies; ++frequency) {
        // The cast below wraps this sum as the vector lanes do: eight coefficients of 32767 at
        // sample 0 give 2993920790, which becomes -1301046506 before the shift.
        sum += int64_t{in[row * kBlockSide + frequency]} * kBasis[frequency][sample];
      }
      out[sample * kBlockSide + row] =
          static_cast<int16_t>(std::clamp(static_cast<int32_t>(sum) >> shift, -32768, 32767));
    }
  }
  return out;
}

}  // namespace

void InverseCosine(SampleBlock& block, PassShifts shifts, bool fast) {
  HWY_DYNAMIC_DISPATCH(TransformBlock)(block, shifts, fast);
}

void InverseCosineScalar(SampleBlock& block, PassShifts shifts, bool fast) {
  const int frequencies = fast ? kBlockSide / 2 : kBlockSide;
  block = TransformRows(block, frequencies, frequencies, shifts.rows);
  // The first pass left its result transposed, so this one works on the columns and turns the
  // block back. It needs all eight rows even when `fast`, but then only their first four entries.
  block = TransformRows(block, kBlockSide, frequencies, shifts.columns);
}

}  // namespace pimora
#endif
