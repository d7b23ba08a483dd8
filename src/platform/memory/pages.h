// Memory straight from the system, for the heaps to cut up.
#pragma once

#include <cstddef>

namespace pimora::platform {

inline constexpr size_t kPageSize = 4096;

// Zeroed, readable, writable and page-aligned; null when the system refuses.
void* AllocatePages(size_t size);
void FreePages(void* pages, size_t size);

}  // namespace pimora::platform
