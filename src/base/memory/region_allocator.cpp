#include "base/memory/region_allocator.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/memory/region_source.h"

namespace pimora {
namespace {

constexpr uint32_t kAlwaysWorthMoving = 256;
// How many regions without room a search may pass before the one that it finds moves forward.
constexpr int kPassedBeforeMoving = 2;

uintptr_t GranuleOf(const void* address, size_t offset = 0) {
  return (reinterpret_cast<uintptr_t>(address) + offset) / kDefaultRegionSize;
}

// The first and the last granule under which a region is indexed.
std::pair<uintptr_t, uintptr_t> GranulesOf(const Region* region, bool large) {
  return {GranuleOf(region), GranuleOf(region, large ? Region::kOverhead : region->size() - 1)};
}

}  // namespace

uint32_t RegionAllocator::ParkedSpanFor(size_t growth, const ZAMHeap* parent) {
  const size_t lists = std::min(kParkedSizes, parent ? kParkedSizes : growth / 2 / kBlockAlignment);
  const size_t end = lists * kBlockAlignment;  // Each list holds blocks below this size.
  return end > kLeastParkedSize ? static_cast<uint32_t>(end - kLeastParkedSize) : 0;
}

RegionAllocator::~RegionAllocator() {
  while (first_) ReleaseRegion(std::exchange(first_, first_->next), parent_);
}

bool RegionAllocator::Initialize(size_t size, uint32_t flags) {
  return AddRegion(size, flags, false) != nullptr;
}

void RegionAllocator::InsertAfter(Region* position, Region* region) {
  region->previous = position;
  region->next = std::exchange(position->next, region);
  (region->next ? region->next->previous : last_) = region;
}

void RegionAllocator::Unlink(Region* region) {
  region->previous->next = region->next;
  (region->next ? region->next->previous : last_) = region->previous;
}

Region* RegionAllocator::AddRegion(size_t size, uint32_t flags, bool large) {
  Region* region = ReserveRegion(size, parent_, flags);
  if (!region) return nullptr;
  if (first_) {
    InsertAfter(large ? last_ : first_, region);
  } else {
    first_ = region;
    last_ = region;
  }
  const auto [low, high] = GranulesOf(region, large);
  for (uintptr_t granule = low; granule <= high; ++granule) index_.emplace(granule, region);
  return region;
}

void RegionAllocator::RemoveRegion(Region* region) {
  const auto [low, high] = GranulesOf(region, region->holds_large_block());
  for (uintptr_t granule = low; granule <= high; ++granule) {
    const auto [begin, end] = index_.equal_range(granule);
    index_.erase(
        std::find_if(begin, end, [&](const auto& entry) { return entry.second == region; }));
  }
  std::replace(recently_found_.begin(), recently_found_.end(), region,
               static_cast<Region*>(nullptr));
  Unlink(region);
  ReleaseRegion(region, parent_);
}

Region* RegionAllocator::FindInIndex(const void* data) const {
  const auto [begin, end] = index_.equal_range(GranuleOf(data));
  const auto found =
      std::find_if(begin, end, [&](const auto& entry) { return entry.second->Contains(data); });
  return found == end ? nullptr : found->second;
}

void RegionAllocator::EmptyParkedRegion(Region& region) {
  region.ClearParked([&](void* data) { Unpark(*ParkedOfSize(Region::SizeOf(data)), data); });
  if (region.previous != first_) Reposition(&region);
}

// A region that had room, found behind others that had none, moves to the front, just behind the
// first region and the spare: regions fill one after the other, as a program that makes many
// values at once fills them, and a search mostly stops at the first or the second.
void* RegionAllocator::AllocateFromRegions(uint32_t size, uint32_t flags) {
  int passed = 0;
  for (Region* region = first_; region && !region->holds_large_block(); region = region->next) {
    void* data = region->MayFit(size) ? region->Allocate(size) : nullptr;
    if (!data) {
      ++passed;
      continue;
    }
    if (passed > kPassedBeforeMoving) MoveToFront(region);
    return data;
  }
  if (parked_count_ > 0) {
    ReleaseParked();
    return AllocateFromRegions(size, flags);
  }
  const size_t needed = size + Region::kOverhead;
  Region* region = AddRegion(parent_ ? needed : std::max(needed, growth_), flags, false);
  return region ? region->Allocate(size) : nullptr;
}

// Each parked block merges with its free neighbours again.
void RegionAllocator::ReleaseParked() {
  for (ParkedBlocks& parked : parked_) {
    while (void* data = parked.newest) {
      Unpark(parked, data);
      Region& region = *LinkOf<Region>(data, kRegionLink);
      region.Unpark(data);
      FreeInRegion(region, data);
    }
  }
}

void RegionAllocator::MoveToFront(Region* region) {
  Region* const front = first_->next && first_->next->IsEmpty() ? first_->next : first_;
  if (region == front || region->previous == front) return;
  Unlink(region);
  InsertAfter(front, region);
}

void* RegionAllocator::AllocateUnparked(uint32_t size, uint32_t flags) {
  if (!parent_ && size >= growth_ / 2) {
    Region* region = AddRegion(size + Region::kOverhead, flags, true);
    return region ? region->AllocateWhole() : nullptr;  // Fresh pages are already zero.
  }
  void* data = AllocateFromRegions(size, flags);
  if (data && (flags & kHeapZeroFill)) std::memset(data, 0, Region::SizeOf(data));
  return data;
}

void RegionAllocator::FreeUnparked(Region& region, void* data) {
  if (region.holds_large_block()) {
    RemoveRegion(&region);
    return;
  }
  FreeInRegion(region, data);
  // The block that ends may be the last live one beside parked ones.
  if (!region.IsEmpty()) EmptyIfOnlyParked(region);
}

void RegionAllocator::FreeInRegion(Region& region, void* data) {
  region.Free(data);
  if (&region != first_ && region.previous != first_) Reposition(&region);
}

// After a release in a region that is not yet at the front.
void RegionAllocator::Reposition(Region* region) {
  Region* const ahead = region->previous;
  if (region->IsEmpty()) {
    Region* const old_spare = first_->next;
    Unlink(region);
    InsertAfter(first_, region);
    if (old_spare->IsEmpty()) RemoveRegion(old_spare);
  } else if (ahead->free_bytes() < region->free_bytes()) {
    Unlink(ahead);
    InsertAfter(region, ahead);
  }
}

uint32_t RegionAllocator::SizeOf(const void* data) {
  return FindOwner(data) ? Region::SizeOf(data) : 0;
}

bool RegionAllocator::ResizeInPlace(void* data, size_t length) {
  const uint32_t size = BlockSizeFor(length);
  const uint32_t old_size = Region::SizeOf(data);
  if (size == old_size || FindOwner(data)->Resize(data, size)) return true;
  if (size > old_size) return false;
  // A last block that has become small moves out, since it may be all that keeps its region.
  return !Region::IsLastBlock(data) || size > std::max<size_t>(kAlwaysWorthMoving, growth_ / 16);
}

void RegionAllocator::VisitLiveBlocks(const BlockVisitor& visit) const {
  const Region* region = first_;
  while (region && region->VisitLiveBlocks(visit)) region = region->next;
}

bool RegionAllocator::IsConsistent() const {
  const Region* previous = nullptr;
  for (const Region* region = first_; region; region = region->next) {
    if (region->previous != previous || !region->IsConsistent()) return false;
    previous = region;
  }
  return previous == last_;
}

}  // namespace pimora
