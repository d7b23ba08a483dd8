/*
 * Carries out the exported heap calls: each picks its heap, with null standing for the global one,
 * and most then hold a HeapAccess while the allocator works. Heaps are reference-counted, and a
 * child holds a reference to its parent. The global heap is created on demand and published
 * atomically, so threads may race to be first.
 */
#include "base/memory/heap.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "base/memory/heap_lock.h"
#include "base/memory/malloc_allocator.h"
#include "base/memory/region_allocator.h"
#include "platform/process/debug_output.h"
#include "platform/process/fault.h"

namespace pimora {
namespace {

#if defined(__SANITIZE_ADDRESS__)
using Allocator = MallocAllocator;
#elif defined(__has_feature)
using Allocator =
    std::conditional_t<__has_feature(address_sanitizer), MallocAllocator, RegionAllocator>;
#else
using Allocator = RegionAllocator;
#endif

constexpr int kLeaksListedAtExit = 100;
constexpr uint32_t kBytesListedPerBlock = 16;

std::atomic<ZAMHeap*> global_heap = nullptr;
std::atomic<uint32_t> global_flags = 0;

}  // namespace

class ZAMHeap {
 public:
  ZAMHeap(size_t growth, uint32_t own_flags, ZAMHeap* parent_heap)
      : flags(own_flags), parent(parent_heap), allocator(growth, parent_heap) {}

  const uint32_t flags;
  ZAMHeap* const parent;
  // The creator holds the first reference; each child heap adds one.
  std::atomic<int> references = 1;
  HeapLock lock;
  Allocator allocator;
};

namespace {

// One call's access to a heap: the flags in force, and the lock unless they waive it.
class HeapAccess {
 public:
  // The flags are combined once and kept, so the destructor makes the same choice about the lock
  // even if the global flags change during the call.
  explicit HeapAccess(ZAMHeap& heap, uint32_t call_flags = 0)
      : heap_(heap), flags_(heap.flags | call_flags | global_flags) {
    if (!(flags_ & kHeapNoLock)) heap_.lock.lock();
  }
  ~HeapAccess() {
    if (!(flags_ & kHeapNoLock)) heap_.lock.unlock();
  }

  uint32_t flags() const { return flags_; }
  // In a single expression such as HeapAccess(heap)->Free(block), the temporary holds the lock
  // until the full expression ends.
  Allocator* operator->() const { return &heap_.allocator; }

 private:
  ZAMHeap& heap_;
  const uint32_t flags_;
};

// For calls that have no reason to bring the global heap into being.
ZAMHeap* Existing(ZAMHeap* heap) { return heap ? heap : global_heap.load(); }

ZAMHeap* ExistingOrNew(ZAMHeap* heap) {
  heap = Existing(heap);
  return heap ? heap : zamGetGlobalHeap();
}

bool HasLiveBlocks(ZAMHeap& heap) {
  bool found = false;
  HeapAccess(heap)->VisitLiveBlocks([&](const void*, uint32_t) {
    // One block settles the question, so returning false ends the visit.
    found = true;
    return false;
  });
  return found;
}

std::string DescribeBlock(const void* data, uint32_t size) {
  char text[64];
  std::snprintf(text, sizeof text,
                "block %08" PRIXPTR "H (%u bytes) :", reinterpret_cast<uintptr_t>(data), size);
  std::string line = text;
  for (uint32_t i = 0; i < std::min(size, kBytesListedPerBlock); ++i) {
    std::snprintf(text, sizeof text, " %02X", static_cast<const uint8_t*>(data)[i]);
    line += text;
  }
  return line + '\n';
}

}  // namespace

ZAMHeap* zamHeapCreate(size_t size, size_t growth, uint32_t flags, ZAMHeap* parent) {
  if (size >= kAllocationLimit || growth >= kAllocationLimit) return nullptr;
  auto heap = std::make_unique<ZAMHeap>(growth == 0 ? kDefaultRegionSize : growth, flags, parent);
  // On failure the unique_ptr deletes the heap. The parent's count has not been raised yet, so
  // there is nothing to undo.
  if (!heap->allocator.Initialize(size == 0 ? kDefaultRegionSize : size, flags | global_flags)) {
    return nullptr;
  }
  if (parent) ++parent->references;
  return heap.release();
}

void zamHeapDestroy(ZAMHeap* heap) {
  heap = Existing(heap);
  // Deleting a child drops its reference to the parent, so the loop climbs. If the parent's
  // creator has already let go, destroying its last child takes the parent's count from 1 to 0 and
  // deletes it too. The child must go first, as its regions are blocks of the parent.
  while (heap && --heap->references == 0) {
    // A copy, because a failed exchange overwrites its expected value, and `heap` is still needed.
    ZAMHeap* if_global = heap;
    global_heap.compare_exchange_strong(if_global, nullptr);
    ZAMHeap* const parent = heap->parent;
    delete heap;
    heap = parent;
  }
}

void* zamHeapAllocate(ZAMHeap* heap, size_t length, uint32_t flags) {
  heap = ExistingOrNew(heap);
  if (!heap || length >= kAllocationLimit) return nullptr;
  const HeapAccess access(*heap, flags);
  return access->Allocate(length, access.flags());
}

void zamHeapFree(ZAMHeap* heap, void* block, uint32_t flags) {
  heap = Existing(heap);
  if (heap && block) HeapAccess(*heap, flags)->Free(block);
}

void* zamHeapReallocate(ZAMHeap* heap, void* block, size_t length, uint32_t flags) {
  if (!block) return zamHeapAllocate(heap, length, flags);
  heap = Existing(heap);
  if (!heap || length >= kAllocationLimit) return nullptr;
  const HeapAccess access(*heap, flags);
  const uint32_t old_size = access->SizeOf(block);
  // Size 0 means that the pointer is not a live block of this heap.
  if (old_size == 0) return nullptr;
  if (BlockSizeFor(length) == old_size) return block;

  // Growing keeps the old size, shrinking keeps the new length. With zero fill, a block that grows
  // in place from 40 to 104 bytes has bytes 40 to 103 cleared.
  const size_t kept = std::min<size_t>(length, old_size);
  if (access->ResizeInPlace(block, length)) {
    if (access.flags() & kHeapZeroFill) {
      std::memset(static_cast<std::byte*>(block) + kept, 0, access->SizeOf(block) - kept);
    }
    return block;
  }
  // The old block is freed only after the copy, so a failed allocation leaves it intact. The lock
  // is held throughout.
  void* moved = access->Allocate(length, access.flags());
  if (!moved) return nullptr;
  std::memcpy(moved, block, kept);
  access->Free(block);
  return moved;
}

int32_t zamHeapGetLength(ZAMHeap* heap, const void* block) {
  heap = Existing(heap);
  const uint32_t size = heap ? HeapAccess(*heap)->SizeOf(block) : 0;
  // Blocks are smaller than 1 GB, so the size fits in int32_t and cannot be mistaken for -1.
  return size == 0 ? -1 : static_cast<int32_t>(size);
}

void zamHeapLock(ZAMHeap* heap) {
  if (!heap) heap = zamGetGlobalHeap();
  if (heap && !(heap->flags & kHeapNoLock)) heap->lock.lock();
}

void zamHeapUnlock(ZAMHeap* heap) {
  heap = Existing(heap);
  // No flag test is needed here: HeapLock ignores an unlock by a thread that does not hold it, as
  // after a lock call that was waived.
  if (heap) heap->lock.unlock();
}

uint32_t zamHeapGetGlobalFlag() { return global_flags; }

void zamHeapSetGlobalFlag(uint32_t flags) { global_flags = flags; }

void zamHeapDump(ZAMHeap* heap, int max_lines) {
  heap = Existing(heap);
  if (!heap || max_lines <= 0) return;
  const HeapAccess access(*heap);
  int lines = 0;
  const BlockVisitor list_block = [&](const void* data, uint32_t size) {
    // The heading waits for the first block, so a heap without live blocks prints nothing.
    if (lines == 0) platform::WriteDebugOutput(u"ZAM の解放されていないメモリブロックがあります\n");
    platform::WriteDebugOutputUtf8(DescribeBlock(data, size));
    return ++lines < max_lines;
  };
  platform::GuardedCall([&] { access->VisitLiveBlocks(list_block); });
}

int zamVerifyHeapChain(ZAMHeap* heap) {
  heap = Existing(heap);
  if (!heap) return 0;
  const HeapAccess access(*heap);
  // Starts as false, so a check that ends before its assignment reports 1.
  bool consistent = false;
  platform::GuardedCall([&] { consistent = access->IsConsistent(); });
  return consistent ? 0 : 1;
}

ZAMHeap* zamGetGlobalHeap() {
  ZAMHeap* current = global_heap;
  if (current) return current;
  ZAMHeap* created = zamHeapCreate();
  // If the exchange fails, it stores the other thread's heap in `current`, which is returned
  // below.
  if (!created || global_heap.compare_exchange_strong(current, created)) return created;
  zamHeapDestroy(created);  // Another thread was quicker.
  return current;
}

// Only the pointer is exchanged. No reference is taken or dropped, so the previous heap lives on
// until it is destroyed.
ZAMHeap* zamSetGlobalHeap(ZAMHeap* heap) { return global_heap.exchange(heap); }

void zamFreeGlobalHeap() {
  ZAMHeap* heap = global_heap;
  if (!heap) return;
  if (HasLiveBlocks(*heap)) {
    zamHeapDump(heap, kLeaksListedAtExit);
    return;
  }
  // Cleared here because child heaps may keep the count above 0, and then zamHeapDestroy would
  // leave the pointer in place.
  global_heap = nullptr;
  zamHeapDestroy(heap);
}

void* HeapAllocated::operator new(size_t size) {
  void* block = zamHeapAllocate(nullptr, size);
  // A plain operator new must not return null, so failure becomes an exception.
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace pimora
