// Real hardware faults, written so that neither the optimiser nor a sanitizer gets there first.
#pragma once

namespace pimora::test {

inline void WriteToNowhere() { asm volatile("movl $1, 16" ::: "memory"); }

inline void DivideByZero() {
  asm volatile("xorl %%ecx, %%ecx\n divl %%ecx" ::: "eax", "ecx", "edx", "cc");
}

inline void OverflowStack() { asm volatile("1: pushq $0\n jmp 1b" ::: "memory"); }

inline void HitBreakpoint() { asm volatile("int3"); }

}  // namespace pimora::test
