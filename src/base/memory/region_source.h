// Where a heap's regions come from, and what happens when there is no memory left for one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/memory/heap.h"

namespace pimora {

class Region;

// From `parent`, or from the system when that is null. On exhaustion it asks the no-memory hook, or
// else the user unless `flags` forbid that, whether to try again; null when they give up. Without a
// parent the memory past the region's header is zero when `flags` ask for zero fill.
Region* ReserveRegion(size_t size, ZAMHeap* parent, uint32_t flags);
void ReleaseRegion(Region* region, ZAMHeap* parent);

}  // namespace pimora
