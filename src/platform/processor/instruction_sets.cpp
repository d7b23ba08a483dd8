// The run-time half of the SIMD library: which instruction sets this processor and its operating
// system offer, the choice that the dispatched kernels read, and the end of a failed check.
//
// The library's own run-time part calibrates a benchmark timer while it is loaded, which cost every
// start of the engine a few milliseconds for a feature the engine never uses. The kernels need only
// these five functions of it, so they are defined here from the processor's identification words
// and the library is used for its headers alone. A set is reported only when the processor has
// every feature that the library compiles its kernels with and the operating system saves the
// registers it uses; a doubtful answer costs speed, never a wrong instruction.
#include "platform/processor/instruction_sets.h"

#include <hwy/targets.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace pimora::platform {
namespace {

// Feature bits of the identification words that the sets below need.
namespace leaf1_ecx {
constexpr uint32_t kSse3 = 1u << 0;
constexpr uint32_t kCarrylessMultiply = 1u << 1;
constexpr uint32_t kSsse3 = 1u << 9;
constexpr uint32_t kFusedMultiplyAdd = 1u << 12;
constexpr uint32_t kSse41 = 1u << 19;
constexpr uint32_t kSse42 = 1u << 20;
constexpr uint32_t kMoveBigEndian = 1u << 22;
constexpr uint32_t kPopulationCount = 1u << 23;
constexpr uint32_t kAes = 1u << 25;
constexpr uint32_t kOsSavesExtendedState = 1u << 27;
constexpr uint32_t kAvx = 1u << 28;
constexpr uint32_t kHalfFloat = 1u << 29;
}  // namespace leaf1_ecx

namespace leaf7_ebx {
constexpr uint32_t kBitManipulation1 = 1u << 3;
constexpr uint32_t kAvx2 = 1u << 5;
constexpr uint32_t kBitManipulation2 = 1u << 8;
constexpr uint32_t kAvx512Foundation = 1u << 16;
constexpr uint32_t kAvx512DoubleQuad = 1u << 17;
constexpr uint32_t kAvx512ByteWord = 1u << 30;
constexpr uint32_t kAvx512VectorLength = 1u << 31;
}  // namespace leaf7_ebx

namespace leaf7_ecx {
constexpr uint32_t kAvx512VectorBits2 = 1u << 6;
constexpr uint32_t kVectorAes = 1u << 9;
constexpr uint32_t kVectorCarrylessMultiply = 1u << 10;
constexpr uint32_t kAvx512NeuralNetwork = 1u << 11;
constexpr uint32_t kAvx512BitAlgorithms = 1u << 12;
constexpr uint32_t kAvx512PopulationCount = 1u << 14;
}  // namespace leaf7_ecx

constexpr uint32_t kExtendedLeaf1 = 0x80000001u;
constexpr uint32_t kExtendedLeaf1EcxLeadingZeroCount = 1u << 5;

// Register state that the operating system must save for each width (extended control register 0).
constexpr uint64_t kSavesSseAndAvxState = 0x6;
constexpr uint64_t kSavesAvx512State = 0xE6;

bool HasAll(uint32_t word, uint32_t features) { return (word & features) == features; }

}  // namespace

int64_t InstructionSetsOf(const ProcessorIdentification& words) {
  int64_t targets = 0;

  const uint32_t ssse3 = leaf1_ecx::kSse3 | leaf1_ecx::kSsse3;
  if (!HasAll(words.leaf1_ecx, ssse3)) return targets;
  targets |= HWY_SSSE3;

  const uint32_t sse4 = ssse3 | leaf1_ecx::kSse41 | leaf1_ecx::kSse42 |
                        leaf1_ecx::kCarrylessMultiply | leaf1_ecx::kAes |
                        leaf1_ecx::kPopulationCount;
  if (!HasAll(words.leaf1_ecx, sse4)) return targets;
  targets |= HWY_SSE4;

  const uint32_t avx2_leaf1 = sse4 | leaf1_ecx::kAvx | leaf1_ecx::kFusedMultiplyAdd |
                              leaf1_ecx::kHalfFloat | leaf1_ecx::kMoveBigEndian;
  const uint32_t avx2_leaf7 =
      leaf7_ebx::kAvx2 | leaf7_ebx::kBitManipulation1 | leaf7_ebx::kBitManipulation2;
  const bool avx2 = HasAll(words.leaf1_ecx, avx2_leaf1) && HasAll(words.leaf7_ebx, avx2_leaf7) &&
                    HasAll(words.extended1_ecx, kExtendedLeaf1EcxLeadingZeroCount) &&
                    (words.saved_state & kSavesSseAndAvxState) == kSavesSseAndAvxState;
  if (!avx2) return targets;
  targets |= HWY_AVX2;

  const uint32_t avx3_leaf7 = avx2_leaf7 | leaf7_ebx::kAvx512Foundation |
                              leaf7_ebx::kAvx512VectorLength | leaf7_ebx::kAvx512DoubleQuad |
                              leaf7_ebx::kAvx512ByteWord;
  const bool avx3 = HasAll(words.leaf7_ebx, avx3_leaf7) &&
                    (words.saved_state & kSavesAvx512State) == kSavesAvx512State;
  if (!avx3) return targets;
  targets |= HWY_AVX3;

  const uint32_t avx3_dl_leaf7 =
      leaf7_ecx::kAvx512NeuralNetwork | leaf7_ecx::kVectorCarrylessMultiply |
      leaf7_ecx::kAvx512VectorBits2 | leaf7_ecx::kVectorAes | leaf7_ecx::kAvx512PopulationCount |
      leaf7_ecx::kAvx512BitAlgorithms;
  if (HasAll(words.leaf7_ecx, avx3_dl_leaf7)) targets |= HWY_AVX3_DL;
  return targets;
}

#if defined(__x86_64__)

namespace {

uint64_t ReadSavedState() {
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

ProcessorIdentification IdentifyProcessor() {
  ProcessorIdentification words;
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t edx = 0;
  const auto highest_leaf = static_cast<uint32_t>(__get_cpuid_max(0, nullptr));
  if (highest_leaf >= 1) __cpuid(1, eax, ebx, words.leaf1_ecx, edx);
  if (highest_leaf >= 7) __cpuid_count(7, 0, eax, words.leaf7_ebx, words.leaf7_ecx, edx);
  if (static_cast<uint32_t>(__get_cpuid_max(0x80000000u, nullptr)) >= kExtendedLeaf1) {
    __cpuid(kExtendedLeaf1, eax, ebx, words.extended1_ecx, edx);
  }
  if ((words.leaf1_ecx & leaf1_ecx::kOsSavesExtendedState) != 0) {
    words.saved_state = ReadSavedState();
  }
  return words;
}

#else

ProcessorIdentification IdentifyProcessor() { return {}; }

#endif

}  // namespace pimora::platform

namespace hwy {
namespace {

// What the processor offers, plus the portable sets that every build can run.
int64_t DetectedTargets() {
  static const int64_t detected =
      pimora::platform::InstructionSetsOf(pimora::platform::IdentifyProcessor()) |
      HWY_ENABLED_BASELINE | HWY_EMU128 | HWY_SCALAR;
  return detected;
}

std::atomic<int64_t> disabled_targets{0};
std::atomic<int64_t> targets_for_test{0};

}  // namespace

int64_t SupportedTargets() {
  const int64_t offered =
      targets_for_test.load() != 0 ? targets_for_test.load() : DetectedTargets();
  int64_t targets = offered & ~disabled_targets.load();
  if (targets == 0) targets = HWY_STATIC_TARGET;
  GetChosenTarget().Update(targets);
  return targets;
}

void DisableTargets(int64_t disabled) {
  // The static target is what everything falls back on, so it cannot be turned off.
  disabled_targets.store(disabled & ~HWY_STATIC_TARGET);
  GetChosenTarget().DeInit();
}

void SetSupportedTargetsForTest(int64_t targets) {
  targets_for_test.store(targets);
  GetChosenTarget().DeInit();
}

ChosenTarget& GetChosenTarget() {
  static ChosenTarget chosen;
  return chosen;
}

// A check inside the library's headers failed; only builds with checks on reach it.
void Abort(const char* file, int line, const char* format, ...) {
  std::fprintf(stderr, "%s:%d: ", file, line);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace hwy
