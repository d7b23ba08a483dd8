#include "image/codec/inverse_transform.h"

#include "image/codec/cosine_kernel.h"
#include "image/codec/lapping_kernel.h"

namespace pimora {
namespace {

constexpr PassShifts kCosineShifts = {14, 16};  // A scale of 1/4.
constexpr PassShifts kLappedShifts = {16, 17};  // 1/32, since lapping gains a factor of 8.

}  // namespace

void InverseDCTBlock(SampleBlock& block, bool fast) { InverseCosine(block, kCosineShifts, fast); }

void InverseLOTBlock(SampleBlock& block, SampleBlock& left_context, SampleBlock& above_context,
                     bool fast) {
  LapBlock(block, left_context, above_context);
  InverseCosine(block, kLappedShifts, fast);
}

}  // namespace pimora
