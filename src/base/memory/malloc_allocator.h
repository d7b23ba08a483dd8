// Stands in for RegionAllocator under AddressSanitizer, which can watch only what malloc hands out.
// Sizes are rounded as they are there, and a reallocated block always moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "base/memory/heap.h"
#include "base/memory/region.h"

namespace pimora {

class MallocAllocator {
 public:
  MallocAllocator(size_t /*growth*/, ZAMHeap* /*parent*/) {}
  ~MallocAllocator() {
    for (const auto& [key, size] : sizes_) std::free(BlockOf(key));
  }
  MallocAllocator(const MallocAllocator&) = delete;
  MallocAllocator& operator=(const MallocAllocator&) = delete;

  bool Initialize(size_t /*size*/, uint32_t /*flags*/) { return true; }

  void* Allocate(size_t length, uint32_t flags) {
    const uint32_t size = BlockSizeFor(length);
    void* data = flags & kHeapZeroFill ? std::calloc(1, size) : std::malloc(size);
    if (data) sizes_.emplace(KeyOf(data), size);
    return data;
  }

  void Free(void* data) {
    if (sizes_.erase(KeyOf(data)) != 0) std::free(data);
  }

  uint32_t SizeOf(const void* data) {
    const auto found = sizes_.find(KeyOf(data));
    return found == sizes_.end() ? 0 : found->second;
  }

  bool ResizeInPlace(void* data, size_t length) { return BlockSizeFor(length) == SizeOf(data); }

  void VisitLiveBlocks(const BlockVisitor& visit) const {
    for (const auto& [key, size] : sizes_) {
      if (!visit(BlockOf(key), size)) return;
    }
  }

  bool IsConsistent() const { return true; }

 private:
  // Addresses are kept inverted, or the leak checker would take this table for an owner.
  static uintptr_t KeyOf(const void* data) { return ~reinterpret_cast<uintptr_t>(data); }
  static void* BlockOf(uintptr_t key) { return reinterpret_cast<void*>(~key); }

  std::unordered_map<uintptr_t, uint32_t> sizes_;
};

}  // namespace pimora
