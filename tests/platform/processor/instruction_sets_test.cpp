#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <iterator>

namespace {

// The compiler's own reading of the processor, which also asks whether the operating system saves
// the wide registers, is the yardstick: every set it vouches for must be offered to the kernels.
TEST(InstructionSets, OfferEverySetThatTheProcessorAndSystemSupport) {
  const int64_t offered = hwy::SupportedTargets();
  EXPECT_NE(offered & HWY_SCALAR, 0);
#if defined(__x86_64__)
  __builtin_cpu_init();
  struct Case {
    bool supported;
    int64_t target;
  };
  const Case cases[] = {
      {__builtin_cpu_supports("ssse3") != 0, HWY_SSSE3},
      {__builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("aes") &&
           __builtin_cpu_supports("pclmul"),
       HWY_SSE4},
      {__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("fma"),
       HWY_AVX2},
      {__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"),
       HWY_AVX3},
  };
  for (const Case& entry : cases) {
    if (entry.supported) {
      EXPECT_NE(offered & entry.target, 0) << hwy::TargetName(entry.target);
    }
  }
#endif
}

// A set is offered only above all those it builds on, so a kernel never meets a processor that has
// the wide set but lacks a narrower one that the same code relies on.
TEST(InstructionSets, AreOfferedAsAnUnbrokenLadder) {
  const int64_t offered = hwy::SupportedTargets();
  const int64_t ladder[] = {HWY_SSSE3, HWY_SSE4, HWY_AVX2, HWY_AVX3, HWY_AVX3_DL};
  for (size_t step = 1; step < std::size(ladder); ++step) {
    if ((offered & ladder[step]) != 0) {
      EXPECT_NE(offered & ladder[step - 1], 0);
    }
  }
}

TEST(InstructionSets, ATestCanNarrowTheChoiceAndRestoreIt) {
  const int64_t detected = hwy::SupportedTargets();
  hwy::SetSupportedTargetsForTest(HWY_SCALAR);
  EXPECT_EQ(hwy::SupportedTargets(), HWY_SCALAR);
  hwy::SetSupportedTargetsForTest(0);
  EXPECT_EQ(hwy::SupportedTargets(), detected);
}

}  // namespace
