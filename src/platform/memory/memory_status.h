// How much memory the machine has.
#pragma once

#include <cstdint>

namespace pimora::platform {

// In bytes; 0 where it cannot be found out.
struct MemoryStatus {
  uint64_t total_physical = 0;
  uint64_t available_physical = 0;
  // This process's address space.
  uint64_t total_virtual = 0;
  uint64_t available_virtual = 0;
};

MemoryStatus GetMemoryStatus();

}  // namespace pimora::platform
