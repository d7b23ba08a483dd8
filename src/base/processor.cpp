#include "base/processor.h"

#include <atomic>
#include <cfenv>

namespace pimora {
namespace {

uint32_t QueryProcessor() {
#if defined(__x86_64__)
  // The first three are part of the architecture.
  __builtin_cpu_init();
  return kProcessorMmx | kProcessorSse | kProcessorSse2 |
         (__builtin_cpu_supports("sse3") ? kProcessorSse3 : 0);
#else
  // The flags select kernel families, and those are portable.
  return kProcessorMmx | kProcessorSse | kProcessorSse2;
#endif
}

std::atomic<uint32_t>& FlagsWord() {
  static std::atomic<uint32_t> word{QueryProcessor()};
  return word;
}

}  // namespace

uint32_t EnabledProcessorType() { return FlagsWord().load(std::memory_order_relaxed); }

void DetectProcessorType(uint32_t flags) {
  FlagsWord().store(flags != 0 ? flags : QueryProcessor(), std::memory_order_relaxed);
}

void ClearProcessorType(uint32_t flags) {
  FlagsWord().fetch_and(~flags, std::memory_order_relaxed);
}

void InitFloatingPointUnit() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
}

}  // namespace pimora
