/*
 * Checks which vector instruction sets are offered to Highway's kernels. One test compares the
 * real processor with the compiler's view, one feeds made-up identification words to
 * InstructionSetsOf, and one overrides the choice, which is state shared by the whole process.
 */
#include "platform/processor/instruction_sets.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <iterator>
#include <string>

namespace pimora::platform {
namespace {

// The compiler's own reading of the processor, which also asks whether the operating system saves
// the wide registers, is the yardstick: every set it vouches for must be offered to the kernels.
TEST(InstructionSets, OfferEverySetThatTheProcessorAndSystemSupport) {
  const int64_t offered = hwy::SupportedTargets();
  // The scalar fallback must be there on any processor, so that a kernel always has something to
  // run.
  EXPECT_NE(offered & HWY_SCALAR, 0);
#if defined(__x86_64__)
  __builtin_cpu_init();
  struct Case {
    bool supported;
    int64_t target;
  };
  // A set counts as supported only if all the features listed with it are there: SSE4.2 without
  // AES, say, does not make HWY_SSE4.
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
    // The check goes one way: a set offered beyond the compiler's view is not noticed here. The
    // made-up words of the next test cover that side.
    if (entry.supported) {
      EXPECT_NE(offered & entry.target, 0) << hwy::TargetName(entry.target);
    }
  }
#endif
}

// Words of a processor with every feature that the sets need, and a system that saves every
// register; each case takes one thing away, and the sets above it must go.
TEST(InstructionSets, AreOfferedOnlyWhenEveryFeatureTheyNeedIsThere) {
  constexpr ProcessorIdentification kEverything = {.leaf1_ecx = 0x3AD81203,
                                                   .leaf7_ebx = 0xC0030128,
                                                   .leaf7_ecx = 0x00005E40,
                                                   .extended1_ecx = 0x20,
                                                   .saved_state = 0xE7};
  // The sets build on one another, so each constant adds one set to those below it.
  constexpr int64_t kUpToSse4 = HWY_SSSE3 | HWY_SSE4;
  constexpr int64_t kUpToAvx2 = kUpToSse4 | HWY_AVX2;
  constexpr int64_t kUpToAvx3 = kUpToAvx2 | HWY_AVX3;
  struct Case {
    std::string taken;
    ProcessorIdentification words;
    int64_t expected;
  };
  // Copies the full words and clears one bit in the word that the member pointer picks. Taking bit
  // 9 from leaf1_ecx, for example, turns 0x3AD81203 into 0x3AD81003.
  const auto without = [&](uint32_t ProcessorIdentification::*word, uint32_t bit) {
    ProcessorIdentification words = kEverything;
    words.*word &= ~bit;
    return words;
  };
  ProcessorIdentification no_wide_registers = kEverything;
  // Going from 0xE7 to 0x7 drops only the state of the AVX-512 registers, so AVX2 stays. With no
  // saved state at all, AVX2 goes too and SSE4 remains.
  no_wide_registers.saved_state = 0x7;
  ProcessorIdentification no_saved_state = kEverything;
  no_saved_state.saved_state = 0;
  // A missing feature takes its own set and all those above it. Without SSE4.2 only HWY_SSSE3 is
  // left, though the AVX2 bits are still set; without SSSE3 nothing is. The result can be 0
  // because InstructionSetsOf does not add the scalar target.
  const Case cases[] = {
      {"nothing", kEverything, kUpToAvx3 | HWY_AVX3_DL},
      {"all", {}, 0},
      {"SSSE3", without(&ProcessorIdentification::leaf1_ecx, 1u << 9), 0},
      {"SSE4.2", without(&ProcessorIdentification::leaf1_ecx, 1u << 20), HWY_SSSE3},
      {"AES", without(&ProcessorIdentification::leaf1_ecx, 1u << 25), HWY_SSSE3},
      {"AVX", without(&ProcessorIdentification::leaf1_ecx, 1u << 28), kUpToSse4},
      {"FMA", without(&ProcessorIdentification::leaf1_ecx, 1u << 12), kUpToSse4},
      {"AVX2", without(&ProcessorIdentification::leaf7_ebx, 1u << 5), kUpToSse4},
      {"BMI2", without(&ProcessorIdentification::leaf7_ebx, 1u << 8), kUpToSse4},
      {"LZCNT", without(&ProcessorIdentification::extended1_ecx, 1u << 5), kUpToSse4},
      {"the saved state", no_saved_state, kUpToSse4},
      {"AVX-512 BW", without(&ProcessorIdentification::leaf7_ebx, 1u << 30), kUpToAvx2},
      {"AVX-512 VL", without(&ProcessorIdentification::leaf7_ebx, 1u << 31), kUpToAvx2},
      {"the wide registers' state", no_wide_registers, kUpToAvx2},
      {"VNNI", without(&ProcessorIdentification::leaf7_ecx, 1u << 11), kUpToAvx3},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(InstructionSetsOf(entry.words), entry.expected) << "without " << entry.taken;
  }
}

TEST(InstructionSets, ATestCanNarrowTheChoiceAndRestoreIt) {
  const int64_t detected = hwy::SupportedTargets();
  hwy::SetSupportedTargetsForTest(HWY_SCALAR);
  EXPECT_EQ(hwy::SupportedTargets(), HWY_SCALAR);
  // Zero lifts the override and brings detection back. Without this call, later tests in the same
  // process would run on scalar code only.
  hwy::SetSupportedTargetsForTest(0);
  EXPECT_EQ(hwy::SupportedTargets(), detected);
}

}  // namespace
}  // namespace pimora::platform
