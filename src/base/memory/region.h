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
  bool holds_large_block_ = false;
};

}  // namespace pimora
