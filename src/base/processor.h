// The processor-flags word, as scripts and plug-ins see it.
//
// It is a setting rather than a dispatcher: SIMD kernels pick their instruction set on their own
// and give the same results on all of them. Only the 3D renderer, whose two kernel families really
// differ, looks at it.
#pragma once

#include <cstdint>

namespace pimora {

constexpr uint32_t kProcessorMmx = 0x02;
constexpr uint32_t kProcessorSse = 0x08;
constexpr uint32_t kProcessorSse2 = 0x10;
constexpr uint32_t kProcessorSse3 = 0x20;

// The current word, which starts out as the detected one. Any thread may read or replace it.
uint32_t EnabledProcessorType();

// Stores `flags` as they are; 0 asks the processor instead.
void DetectProcessorType(uint32_t flags = 0);

void ClearProcessorType(uint32_t flags);

// Puts the calling thread's floating-point unit into the state that all kernels assume: round to
// nearest, no pending exceptions.
void InitFloatingPointUnit();

}  // namespace pimora
