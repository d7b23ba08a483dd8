// One stretch of memory, cut into blocks that each follow an 8-byte header:
//
//   | Region | header | anchor | header | block | header | block | ...
//
// Data sizes are 16k + 8, which keeps all data 16-aligned. Neighbouring free blocks are always
// merged, and the free ones form a list through their first bytes. The anchor is the first block:
// always free, always the head of that list, never handed out whole. New blocks are cut from the
// end of a free one, which so keeps its place in the list. All links are offsets from the region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>

#include "base/memory/sizes.h"

namespace pimora {

using BlockVisitor = std::function<bool(const void* data, uint32_t size)>;  // False stops.

// The data size of the block that serves a request.
constexpr uint32_t BlockSizeFor(size_t length) {
  return static_cast<uint32_t>(RoundUp(length + 8, kBlockAlignment) - 8);
}

class Region {
 public:
  // What a region needs beyond the data of its only block.
  static constexpr uint32_t kOverhead = 88;

  // Lays itself out over `size` bytes, at the start of which it must be placed.
  explicit Region(uint32_t size);

  // Null when no free block is large enough.
  void* Allocate(uint32_t size);
  // Makes this a region of one large block, which is never searched again.
  void* AllocateWhole();
  void Free(void* data);
  // Within the block and a free one behind it; false when the block stays as it was.
  bool Resize(void* data, uint32_t size);

  bool Contains(const void* data) const {
    return reinterpret_cast<uintptr_t>(data) - reinterpret_cast<uintptr_t>(this) < size_;
  }
  // For any pointer that the region contains.
  bool IsLiveBlock(const void* data) const;
  static uint32_t SizeOf(const void* data);
  static bool IsLastBlock(const void* data);

  // A parked block is no longer live, but is neither merged nor given out by the region.
  void Park(void* data);
  void Unpark(void* data);
  // False when every block that is not free is parked.
  bool HasLiveBlocks() const { return live_blocks_ != 0; }
  // For a region without live blocks: hands each parked block to `forget`, then lays the region
  // out afresh as one free anchor, which is what merging them one by one would leave.
  template <typename Forget>
  void ClearParked(Forget&& forget);

  bool MayFit(uint32_t size) const { return size <= largest_free_hint_; }
  bool IsEmpty() const;
  bool holds_large_block() const { return holds_large_block_; }
  uint32_t size() const { return size_; }
  uint32_t free_bytes() const { return free_bytes_; }

  // In address order. False when stopped by `visit` or by a damaged header.
  bool VisitLiveBlocks(const BlockVisitor& visit) const;
  bool IsConsistent() const;

  Region* next = nullptr;
  Region* previous = nullptr;

 private:
  struct Block;

  static constexpr uint32_t kHeaderSize = 8;
  static constexpr uint32_t kAnchorOffset = 40;

  Block* At(uint32_t offset) const;
  uint32_t OffsetOf(const Block* block) const;
  bool VisitBlocks(const std::function<bool(const Block&)>& visit) const;
  void* Take(Block* free_block, uint32_t size);
  Block* Split(Block* block, uint32_t size_kept);
  void Absorb(Block* block, Block* following);
  void Link(Block* block);
  void Unlink(Block* block);

  const uint32_t size_;
  uint32_t free_bytes_;
  uint32_t largest_free_hint_;  // No larger request can be met.
  uint32_t live_blocks_ = 0;
  bool holds_large_block_ = false;
};

struct Region::Block {
  static constexpr uint32_t kSizeMask = (1u << 28) - 1;  // In units of 4 bytes.
  static constexpr uint32_t kValid = 1u << 28;
  static constexpr uint32_t kWithheld = 1u << 29;  // The anchor, or a parked block.
  static constexpr uint32_t kLast = 1u << 30;
  static constexpr uint32_t kFree = 1u << 31;

  static Block* Of(const void* data) {
    return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(data) - kHeaderSize);
  }
  void* Data() { return &previous_free; }
  Block* Following() { return reinterpret_cast<Block*>(static_cast<std::byte*>(Data()) + Size()); }

  bool Has(uint32_t flag) const { return (word & flag) != 0; }
  bool IsLive() const { return (word & (kValid | kWithheld | kFree)) == kValid; }
  uint32_t Size() const { return (word & kSizeMask) * 4; }
  void SetSize(uint32_t size) { word = (word & ~kSizeMask) | size / 4; }

  uint32_t word;
  uint32_t preceding;  // The neighbour at the lower address.
  // The data starts here, so these two exist only while the block is free. 0 ends the list.
  uint32_t previous_free;
  uint32_t next_free;
};

inline Region::Block* Region::At(uint32_t offset) const {
  return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(this) + offset);
}

inline uint32_t Region::OffsetOf(const Block* block) const {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block) -
                               reinterpret_cast<uintptr_t>(this));
}

inline bool Region::IsLiveBlock(const void* data) const {
  if (reinterpret_cast<uintptr_t>(data) % kBlockAlignment != 0) return false;
  const Block* block = Block::Of(data);
  const uint32_t offset = OffsetOf(block);
  if (offset <= kAnchorOffset || offset >= size_) return false;
  if (!block->IsLive()) return false;

  // Bytes inside a block can look like a header, but no neighbour will lead to them.
  const uint32_t preceding = block->preceding;
  return preceding >= kAnchorOffset && preceding < offset &&
         preceding % kBlockAlignment == kHeaderSize && At(preceding)->Following() == block;
}

inline uint32_t Region::SizeOf(const void* data) { return Block::Of(data)->Size(); }

inline void Region::Park(void* data) {
  Block::Of(data)->word |= Block::kWithheld;
  --live_blocks_;
}

inline void Region::Unpark(void* data) {
  Block::Of(data)->word &= ~Block::kWithheld;
  ++live_blocks_;
}

template <typename Forget>
void Region::ClearParked(Forget&& forget) {
  for (Block* block = At(kAnchorOffset); !block->Has(Block::kLast);) {
    block = block->Following();
    if (!block->Has(Block::kFree)) forget(block->Data());
  }
  Region* const kept_next = next;
  Region* const kept_previous = previous;
  new (this) Region(size_);
  next = kept_next;
  previous = kept_previous;
}

}  // namespace pimora
