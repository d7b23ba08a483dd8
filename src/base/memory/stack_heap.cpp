/*
 * Carves blocks off the top of the newest region in a singly linked chain. The first region's
 * header doubles as the handle and tracks the newest one. When that lacks room, another is chained
 * behind it, and no block goes into the space left over before zamStackHeapFree.
 */
#include "base/memory/stack_heap.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "base/memory/sizes.h"
#include "platform/memory/pages.h"

namespace pimora {

// The header of a region; the first region's is the heap's handle.
struct ZAMStackHeap {
  ZAMStackHeap* next = nullptr;
  ZAMStackHeap* current = this;  // Kept in the first region only.
  uint32_t growth = 0;
  uint32_t capacity = 0;
  uint32_t used = 0;

  std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
};
// Blocks start right behind the header, so its size must keep them aligned.
static_assert(sizeof(ZAMStackHeap) % kBlockAlignment == 0);

namespace {

void ReleaseRegion(ZAMStackHeap* region) {
  platform::FreePages(region, sizeof(ZAMStackHeap) + region->capacity);
}

}  // namespace

ZAMStackHeap* zamStackHeapCreate(size_t size, size_t growth) {
  if (size >= kAllocationLimit || growth >= kAllocationLimit) return nullptr;
  size = RoundUp(size == 0 ? kDefaultRegionSize : size, platform::kPageSize);
  void* pages = platform::AllocatePages(size);
  if (!pages) return nullptr;

  auto* region = new (pages) ZAMStackHeap;
  region->growth = static_cast<uint32_t>(growth == 0 ? kDefaultRegionSize : growth);
  region->capacity = static_cast<uint32_t>(size - sizeof(ZAMStackHeap));
  return region;
}

void* zamStackHeapAllocate(ZAMStackHeap* heap, size_t length) {
  if (!heap || length >= kAllocationLimit) return nullptr;
  length = RoundUp(length, kBlockAlignment);

  ZAMStackHeap* region = heap->current;
  // `used` never exceeds `capacity`, so this cannot wrap. A length of 0 always fits and takes no
  // space.
  if (length > region->capacity - region->used) {
    // With a growth of 65536, a length of 100000 asks for 100032 bytes, header included, before
    // rounding to pages.
    const size_t size = std::max<size_t>(heap->growth, sizeof(ZAMStackHeap) + length);
    region->next = zamStackHeapCreate(size, heap->growth);
    if (!region->next) return nullptr;
    region = region->next;
    heap->current = region;
  }
  void* block = region->data() + region->used;
  region->used += static_cast<uint32_t>(length);
  return block;
}

void zamStackHeapLeave(ZAMStackHeap* heap, void* block) {
  if (!heap) return;
  ZAMStackHeap* region = heap->current;
  const uintptr_t offset =
      reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(region->data());
  // An address below the data wraps to a huge offset, so one comparison rejects both sides.
  if (offset < region->used && offset % kBlockAlignment == 0) {
    region->used = static_cast<uint32_t>(offset);
  }
}

void zamStackHeapFree(ZAMStackHeap* heap) {
  if (!heap) return;
  while (ZAMStackHeap* region = heap->next) {
    heap->next = region->next;
    ReleaseRegion(region);
  }
  // The region it pointed to may just have been released.
  heap->current = heap;
  heap->used = 0;
}

void zamStackHeapDestroy(ZAMStackHeap* heap) {
  if (!heap) return;
  // The handle lives in the first region, which therefore goes last.
  zamStackHeapFree(heap);
  ReleaseRegion(heap);
}

}  // namespace pimora
