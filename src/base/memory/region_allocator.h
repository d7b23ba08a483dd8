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
// parking while the blocks parked elsewhere stay. Parking belongs to the heap rather than to each
// thread: ending a block means checking it against the regions, which only the heap's lock keeps
// still, so a thread's own store of blocks would save no lock and would hide blocks from the
// region that must give itself back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "base/memory/heap.h"
#include "base/memory/region.h"

namespace pimora {

class RegionAllocator {
 public:
  RegionAllocator(size_t growth, ZAMHeap* parent)
      : growth_(growth), parent_(parent), parked_span_(ParkedSpanFor(growth, parent)) {}
  ~RegionAllocator();
  RegionAllocator(const RegionAllocator&) = delete;
  RegionAllocator& operator=(const RegionAllocator&) = delete;

  // Reserves the first region. Nothing else may be called unless this succeeded.
  bool Initialize(size_t size, uint32_t flags);

  inline void* Allocate(size_t length, uint32_t flags);
  // Inlined, as it runs for nearly every block that a program ends.
  [[gnu::always_inline]] inline void Free(void* data);
  // 0 for anything but a live block.
  uint32_t SizeOf(const void* data);
  // Whether the live block can hold `length` bytes where it is; it may have changed size.
  bool ResizeInPlace(void* data, size_t length);

  void VisitLiveBlocks(const BlockVisitor& visit) const;
  bool IsConsistent() const;

 private:
  // Each parked block begins with the addresses of the one parked before it and the one after it,
  // so that a region can take its own out of the middle, and of its region.
  struct ParkedBlocks {
    void* newest = nullptr;
    uint32_t count = 0;
  };

  // What a parked block holds at its start: its neighbours in the list and its region.
  static constexpr size_t kOlderLink = 0;
  static constexpr size_t kNewerLink = sizeof(void*);
  static constexpr size_t kRegionLink = 2 * sizeof(void*);
  // The least data size that holds all three, and so the least that is parked.
  static constexpr uint32_t kLeastParkedSize = 3 * sizeof(void*);
  // Parked blocks go back to their regions before the heap grows or a region holds nothing else,
  // so this only bounds how many of one size a program that makes and ends many values at once
  // finds again without a search.
  static constexpr uint32_t kMostParkedOfOneSize = 1 << 16;
  static constexpr size_t kParkedSizes = 24;
  // The recently found regions are kept by the stretch of this size that an address lies in.
  static constexpr uintptr_t kRecentStretch = 16 << 10;

  template <typename Target = void>
  static Target* LinkOf(const void* data, size_t link);
  static void SetLink(void* data, size_t link, const void* target);

  // How far above the least parked size the others reach: only sizes below that of the least
  // large block are parked, so a large block never is.
  static uint32_t ParkedSpanFor(size_t growth, const ZAMHeap* parent);
  // Null for a size that is not parked.
  ParkedBlocks* ParkedOfSize(uint32_t size);
  void Park(ParkedBlocks& parked, Region& region, void* data);
  // Takes the block out of its list; the region still counts it as parked.
  void Unpark(ParkedBlocks& parked, void* data);
  void* AllocateUnparked(uint32_t size, uint32_t flags);
  void FreeUnparked(Region& region, void* data);
  void* AllocateFromRegions(uint32_t size, uint32_t flags);
  void ReleaseParked();
  // For a region that holds nothing but parked blocks.
  void EmptyParkedRegion(Region& region);
  // Otherwise a region that only parked blocks keep would stay until the heap next grows.
  void EmptyIfOnlyParked(Region& region) {
    if (&region != first_ && !region.HasLiveBlocks()) EmptyParkedRegion(region);
  }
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
  std::array<Region*, 1024> recently_found_{};
  std::array<ParkedBlocks, kParkedSizes> parked_{};  // By size, in steps of the alignment.
  const uint32_t parked_span_;
  size_t parked_count_ = 0;  // Of all sizes.
};

template <typename Target>
Target* RegionAllocator::LinkOf(const void* data, size_t link) {
  Target* target = nullptr;
  std::memcpy(&target, static_cast<const std::byte*>(data) + link, sizeof target);
  return target;
}

inline void RegionAllocator::SetLink(void* data, size_t link, const void* target) {
  std::memcpy(static_cast<std::byte*>(data) + link, &target, sizeof target);
}

inline Region* RegionAllocator::RegionOf(const void* data) {
  const uintptr_t stretch = reinterpret_cast<uintptr_t>(data) / kRecentStretch;
  Region*& recent = recently_found_[stretch % recently_found_.size()];
  if (!recent || !recent->Contains(data)) recent = FindInIndex(data);
  return recent;
}

inline Region* RegionAllocator::FindOwner(const void* data) {
  Region* region = RegionOf(data);
  return region && region->IsLiveBlock(data) ? region : nullptr;
}

inline RegionAllocator::ParkedBlocks* RegionAllocator::ParkedOfSize(uint32_t size) {
  return size - kLeastParkedSize < parked_span_ ? &parked_[size / kBlockAlignment] : nullptr;
}

inline void RegionAllocator::Park(ParkedBlocks& parked, Region& region, void* data) {
  region.Park(data);
  SetLink(data, kOlderLink, parked.newest);
  SetLink(data, kNewerLink, nullptr);
  SetLink(data, kRegionLink, &region);
  if (parked.newest) SetLink(parked.newest, kNewerLink, data);
  parked.newest = data;
  ++parked.count;
  ++parked_count_;
}

inline void RegionAllocator::Unpark(ParkedBlocks& parked, void* data) {
  void* const older = LinkOf(data, kOlderLink);
  void* const newer = LinkOf(data, kNewerLink);
  if (older) SetLink(older, kNewerLink, newer);
  if (newer) {
    SetLink(newer, kOlderLink, older);
  } else {
    parked.newest = older;
  }
  --parked.count;
  --parked_count_;
}

// A size that is parked is below the least large block of any heap that has parked it.
inline void* RegionAllocator::Allocate(size_t length, uint32_t flags) {
  const uint32_t size = BlockSizeFor(length);
  ParkedBlocks* const parked = ParkedOfSize(size);
  if (!parked || !parked->newest) return AllocateUnparked(size, flags);
  void* const data = parked->newest;
  Unpark(*parked, data);
  LinkOf<Region>(data, kRegionLink)->Unpark(data);
  if (flags & kHeapZeroFill) std::memset(data, 0, size);
  return data;
}

[[gnu::always_inline]] inline void RegionAllocator::Free(void* data) {
  Region* const region = FindOwner(data);
  if (!region) return;
  ParkedBlocks* const parked = ParkedOfSize(Region::SizeOf(data));
  if (!parked || parked->count >= kMostParkedOfOneSize) {
    FreeUnparked(*region, data);
    return;
  }
  Park(*parked, *region, data);
  EmptyIfOnlyParked(*region);
}

}  // namespace pimora
