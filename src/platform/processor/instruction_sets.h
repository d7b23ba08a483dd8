// Which SIMD instruction sets this processor and its operating system offer, as read from the
// processor's identification words. The kernels' dispatch asks through the SIMD library's own
// functions, which instruction_sets.cpp defines on top of these two.
#pragma once

#include <cstdint>

namespace pimora::platform {

// The words that decide it: the feature words of identification leaves 1, 7 and 0x80000001, and
// the register state that the operating system saves (extended control register 0), 0 where the
// system saves none or the processor cannot tell.
struct ProcessorIdentification {
  uint32_t leaf1_ecx = 0;
  uint32_t leaf7_ebx = 0;
  uint32_t leaf7_ecx = 0;
  uint32_t extended1_ecx = 0;
  uint64_t saved_state = 0;
};

// This processor's words; all 0 on a processor of another family.
ProcessorIdentification IdentifyProcessor();

// The SIMD library's bits of the sets that `words` allow, beyond the portable ones.
int64_t InstructionSetsOf(const ProcessorIdentification& words);

}  // namespace pimora::platform
