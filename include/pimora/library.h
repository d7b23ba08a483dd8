// Functions that the executable exports by name. A plug-in just calls them, and links with nothing.
// The build reads its list of exports from this file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Heaps. A null heap is the global one. Blocks are 16-aligned and smaller than 1 GB.

enum { ZAM_HEAP_ZERO_FILL = 1, ZAM_HEAP_NO_LOCK = 2, ZAM_HEAP_NO_RETRY_BOX = 4 };

// Sizes of 0 mean 64 KB. With a parent, the heap takes its memory from that one.
void* zamHeapCreate(size_t size, size_t growth, uint32_t flags, void* parent);
void zamHeapDestroy(void* heap);
void* zamHeapAllocate(void* heap, size_t length, uint32_t flags);
void zamHeapFree(void* heap, void* block, uint32_t flags);
void* zamHeapReallocate(void* heap, void* block, size_t length, uint32_t flags);
// The usable size; -1 for anything but a live block.
int32_t zamHeapGetLength(void* heap, const void* block);
void zamHeapLock(void* heap);
void zamHeapUnlock(void* heap);
uint32_t zamHeapGetGlobalFlag(void);
void zamHeapSetGlobalFlag(uint32_t flags);
// The hook runs when memory is short, and answers 0 for another attempt.
void zamHeapHookNoMemory(int (*hook)(int attempt));
void zamHeapDump(void* heap, int max_lines);
// 0 when the heap is consistent.
int zamVerifyHeapChain(void* heap);
void* zamGetGlobalHeap(void);
void* zamSetGlobalHeap(void* heap);
void zamFreeGlobalHeap(void);

// ---- Stack heaps: allocation bumps a pointer, Leave rewinds to a block and Free to the start.

void* zamStackHeapCreate(size_t size, size_t growth);
void* zamStackHeapAllocate(void* heap, size_t length);
void zamStackHeapLeave(void* heap, void* block);
void zamStackHeapFree(void* heap);
void zamStackHeapDestroy(void* heap);

// ---- The graphics library. Both pairs are counted; a task belongs to the calling thread.

int32_t oxnGetLibraryVersion(void);
void oxnInitializeLibrary(void);
void oxnCloseLibrary(void);
void oxnInitializeTask(void);
void oxnCloseTask(void);
void* oxnGetImageGlobalHeap(void);
// Enabling replaces all the flags; 0 detects them afresh.
void oxnEnableProcessorType(uint32_t flags);
void oxnDisableProcessorType(uint32_t flags);
uint32_t oxnGetEnabledProcessorType(void);

#ifdef __cplusplus
}
#endif
