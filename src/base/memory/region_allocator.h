// A heap's memory: a chain of regions, searched first-fit. It takes no lock.
//
// The first region never moves or goes. Behind it stands at most one empty spare, then the ordinary
// regions, where those with more room drift to the front and one that a search finds behind full
// ones moves there, and last the regions that each hold one large block. An index by address finds
// a block's region without walking the chain.
//
// Most blocks are small and short-lived, so freed ones of each small size are parked and handed out
// again as they are, without merging or searching. They all merge with their neighbours again
// before the heap would have to grow. A region other than the first that comes to hold nothing but
// parked blocks takes them back at once and is empty, so that regions go back as they would without
// parking while the blocks parked elsewhere stay.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "base/memory/heap.h"
#include "base/memory/region.h"

namespace pimora {

class RegionAllocator {
 public:
  RegionAllocator(size_t growth, ZAMHeap* parent) : growth_(growth), parent_(parent) {}
  ~RegionAllocator();
  RegionAllocator(const RegionAllocator&) = delete;
  RegionAllocator& operator=(const RegionAllocator&) = delete;

  // Reserves the first region. Nothing else may be called unless this succeeded.
  bool Initialize(size_t size, uint32_t flags);

  void* Allocate(size_t length, uint32_t flags);
  void Free(void* data);
  // 0 for anything but a live block.
  uint32_t SizeOf(const void* data);
  // Whether the live block can hold `length` bytes where it is; it may have changed size.
  bool ResizeInPlace(void* data, size_t length);

  void VisitLiveBlocks(const BlockVisitor& visit) const;
  bool IsConsistent() const;

 private:
  // Each parked block begins with the addresses of the one parked before it and the one after it,
  // so that a region can take its own out of the middle.
  struct ParkedBlocks {
    void* newest = nullptr;
    uint32_t count = 0;
  };

  // Null for a size that is not parked.
  ParkedBlocks* ParkedOfSize(uint32_t size);
  void Park(ParkedBlocks& parked, Region& region, void* data);
  void Unpark(ParkedBlocks& parked, void* data);
  void* AllocateFromRegions(uint32_t size, uint32_t flags);
  void ReleaseParked();
  // For a region that holds nothing but parked blocks.
  void EmptyParkedRegion(Region& region);
  void FreeInRegion(Region& region, void* data);
  Region* AddRegion(size_t size, uint32_t flags, bool large);
  void RemoveRegion(Region* region);
  void Reposition(Region* region);
  void MoveToFront(Region* region);
  void InsertAfter(Region* position, Region* region);
  void Unlink(Region* region);
  // The region whose range holds the address, if any.
  Region* RegionOf(const void* data);
  // Null unless the address is a live block.
  Region* FindOwner(const void* data);
  Region* FindInIndex(const void* data) const;

  const size_t growth_;
  ZAMHeap* const parent_;
  Region* first_ = nullptr;
  Region* last_ = nullptr;
  // Every region under each granule of the address space in which one of its blocks may start.
  std::unordered_multimap<uintptr_t, Region*> index_;
  std::array<Region*, 256> recently_found_{};
  std::array<ParkedBlocks, 24> parked_{};  // By size, in steps of the alignment.
  size_t parked_count_ = 0;                // Of all sizes.
};

}  // namespace pimora
