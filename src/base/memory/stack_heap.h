// A bump allocator for scratch data that dies all at once, such as a frame's primitives. Blocks are
// 16-aligned and are never released one by one. There is no lock: each belongs to one thread.
#pragma once

#include <cstddef>
#include <memory>

namespace pimora {

struct ZAMStackHeap;

extern "C" {

// `size` is that of the first region and `growth` the least size of further ones (0: 64 KB each).
ZAMStackHeap* zamStackHeapCreate(size_t size = 0, size_t growth = 0);
// Null when no further region can be had.
void* zamStackHeapAllocate(ZAMStackHeap* heap, size_t length);
// Releases `block` and everything after it, but only if it lies in the newest region.
void zamStackHeapLeave(ZAMStackHeap* heap, void* block);
// Releases every block, and every region but the first.
void zamStackHeapFree(ZAMStackHeap* heap);
void zamStackHeapDestroy(ZAMStackHeap* heap);

}  // extern "C"

struct StackHeapDeleter {
  void operator()(ZAMStackHeap* heap) const { zamStackHeapDestroy(heap); }
};
using StackHeapPtr = std::unique_ptr<ZAMStackHeap, StackHeapDeleter>;

}  // namespace pimora
