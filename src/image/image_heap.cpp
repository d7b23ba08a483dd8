/*
 * Creates the image heap on demand and counts the blocks living on it. Allocation goes through the
 * lazy getter, and closing destroys the heap only when the count is zero, so each successful
 * allocation needs exactly one free.
 */
#include "image/image_heap.h"

#include <atomic>

#include "base/memory/heap.h"

namespace pimora {
namespace {

constexpr int kMostLeaksListed = 100;

std::atomic<ZAMHeap*> image_heap{nullptr};
std::atomic<int64_t> live_image_blocks{0};

}  // namespace

ZAMHeap* oxnGetImageGlobalHeap() {
  ZAMHeap* heap = image_heap.load();
  if (heap != nullptr) return heap;
  ZAMHeap* created = zamHeapCreate(0, 0, kHeapZeroFill);
  // On failure the exchange loads the winner's heap into `heap`, which is what the slower thread
  // returns.
  if (image_heap.compare_exchange_strong(heap, created)) return created;
  if (created != nullptr) zamHeapDestroy(created);  // Another thread was quicker.
  return heap;
}

void* AllocateImageBlock(size_t size) {
  ZAMHeap* heap = oxnGetImageGlobalHeap();
  void* block = heap != nullptr ? zamHeapAllocate(heap, size) : nullptr;
  if (block != nullptr) ++live_image_blocks;
  return block;
}

void FreeImageBlock(void* block) {
  zamHeapFree(image_heap.load(), block);
  --live_image_blocks;
}

void CloseImageHeap() {
  ZAMHeap* heap = image_heap.load();
  if (heap == nullptr) return;
  zamHeapDump(heap, kMostLeaksListed);
  if (live_image_blocks.load() == 0) zamHeapDestroy(image_heap.exchange(nullptr));
}

}  // namespace pimora
