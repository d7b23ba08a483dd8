// The heap that image buffers live on. It is made on first use and clears every block.
#pragma once

#include <cstddef>

namespace pimora {

class ZAMHeap;

extern "C" ZAMHeap* oxnGetImageGlobalHeap();

// Null when there is no room.
void* AllocateImageBlock(size_t size);
void FreeImageBlock(void* block);

// Reports the blocks that were never freed. If there are any the heap stays, because a static
// object may yet release its image.
void CloseImageHeap();

}  // namespace pimora
