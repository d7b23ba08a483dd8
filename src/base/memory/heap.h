// The engine's heaps. Objects, strings, arrays and images all come from here, and plug-ins share
// the same heaps through these exported functions.
//
// A null heap always means the global one, which is made on first use. Blocks are 16-aligned and
// smaller than 1 GB. A pointer that is not a live block of the given heap is ignored or refused,
// never followed. Under AddressSanitizer each block comes from malloc, so that overruns show.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pimora {

class ZAMHeap;

// The flags in force for a call are the heap's, the call's and the global ones together.
inline constexpr uint32_t kHeapZeroFill = 1;    // Clear new blocks and what reallocation adds.
inline constexpr uint32_t kHeapNoLock = 2;      // Only one thread at a time uses the heap.
inline constexpr uint32_t kHeapNoRetryBox = 4;  // Fail without asking when memory runs out.

// Called with the attempt number, from 0, when memory runs out. The results 0 (success) and 6
// (continue) ask for another attempt; any other gives up.
using ZAMNoMemoryHook = int (*)(int attempt);

extern "C" {

// `size` is that of the first region and `growth` the least size of further ones (0: 64 KB each).
// With a parent the regions are blocks of that heap, which then lives as long as they do.
ZAMHeap* zamHeapCreate(size_t size = 0, size_t growth = 0, uint32_t flags = 0,
                       ZAMHeap* parent = nullptr);
// Drops one reference; the last one takes all remaining blocks with it.
void zamHeapDestroy(ZAMHeap* heap);

void* zamHeapAllocate(ZAMHeap* heap, size_t length, uint32_t flags = 0);
void zamHeapFree(ZAMHeap* heap, void* block, uint32_t flags = 0);
// A null block allocates, and length 0 does not free. On failure the old block stays as it was.
void* zamHeapReallocate(ZAMHeap* heap, void* block, size_t length, uint32_t flags = 0);
// The usable size, which may exceed what was asked for; -1 for anything but a live block.
int32_t zamHeapGetLength(ZAMHeap* heap, const void* block);

// Keeps other threads out over several calls. Recursive.
void zamHeapLock(ZAMHeap* heap);
void zamHeapUnlock(ZAMHeap* heap);

uint32_t zamHeapGetGlobalFlag();
void zamHeapSetGlobalFlag(uint32_t flags);
void zamHeapHookNoMemory(ZAMNoMemoryHook hook);

// Lists live blocks on the debug output.
void zamHeapDump(ZAMHeap* heap, int max_lines);
// 0 when the heap's structure is consistent, else 1.
int zamVerifyHeapChain(ZAMHeap* heap);

ZAMHeap* zamGetGlobalHeap();
// Gives the previous one.
ZAMHeap* zamSetGlobalHeap(ZAMHeap* heap);
// Releases the global heap at shut-down. If blocks are still live they are reported and the heap
// stays, because static objects and detached threads may yet use them.
void zamFreeGlobalHeap();

}  // extern "C"

// Derive a plain record from this to have `new` place it in the global heap.
struct HeapAllocated {
  static void* operator new(size_t size);
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* block) noexcept { zamHeapFree(nullptr, block); }
  static void operator delete(void*, void*) noexcept {}
};

}  // namespace pimora
