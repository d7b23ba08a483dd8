/*
 * Divides one stretch of memory into adjoining blocks, each with a header that leads to both
 * neighbours. Free blocks also form a doubly linked list of offsets, headed by an anchor that is
 * never handed out; offset 0 ends the list. Allocation takes the first fit from that list, and
 * freeing merges with free neighbours at once, so no two free blocks adjoin.
 */
#include "base/memory/region.h"

#include <algorithm>

namespace pimora {
namespace {

// With this tail and a region size that is a multiple of 16, block sizes are 8 more than a
// multiple of 16. The next 8-byte header then ends on an aligned address, where its data begins.
constexpr uint32_t kUnusedTail = 8;
// The least that a split leaves behind: a header and 24 bytes.
constexpr uint32_t kSplitMargin = 32;

}  // namespace

Region::Region(uint32_t size)
    : size_(size),
      free_bytes_(size - kAnchorOffset - kHeaderSize - kUnusedTail),
      largest_free_hint_(free_bytes_) {
  static_assert(sizeof(Region) <= kAnchorOffset);
  static_assert((kAnchorOffset + kHeaderSize) % kBlockAlignment == 0);
  static_assert(kOverhead == kAnchorOffset + kHeaderSize + kSplitMargin + kUnusedTail);

  Block* anchor = At(kAnchorOffset);
  *anchor = {Block::kValid | Block::kWithheld | Block::kLast | Block::kFree, 0, 0, 0};
  anchor->SetSize(free_bytes_);
}

// Gives the new block behind `block`, marked as in use.
Region::Block* Region::Split(Block* block, uint32_t size_kept) {
  // The new header comes out of the old block: splitting 200 bytes and keeping 104 leaves 88.
  const uint32_t rest_size = block->Size() - size_kept - kHeaderSize;
  block->SetSize(size_kept);
  Block* rest = block->Following();
  rest->word = Block::kValid | (block->word & Block::kLast);
  rest->SetSize(rest_size);
  rest->preceding = OffsetOf(block);
  block->word &= ~Block::kLast;
  // The block behind must point back to the new one, or a later Free would merge it with the wrong
  // neighbour.
  if (!rest->Has(Block::kLast)) rest->Following()->preceding = OffsetOf(rest);
  return rest;
}

void Region::Absorb(Block* block, Block* following) {
  // The header between the two becomes usable space. The free list and free_bytes_ are left to the
  // caller, who must unlink a free `following` first, while its size and links are still valid.
  block->SetSize(block->Size() + kHeaderSize + following->Size());
  block->word |= following->word & Block::kLast;
  following->word = 0;  // So that a stale pointer to it is refused.
  if (!block->Has(Block::kLast)) block->Following()->preceding = OffsetOf(block);
}

void Region::Link(Block* block) {
  Block* anchor = At(kAnchorOffset);
  block->word |= Block::kFree;
  // New entries go right behind the anchor, so Unlink can rely on every other free block having a
  // predecessor.
  block->previous_free = kAnchorOffset;
  block->next_free = anchor->next_free;
  if (block->next_free != 0) At(block->next_free)->previous_free = OffsetOf(block);
  anchor->next_free = OffsetOf(block);
  free_bytes_ += block->Size();
}

void Region::Unlink(Block* block) {
  At(block->previous_free)->next_free = block->next_free;
  if (block->next_free != 0) At(block->next_free)->previous_free = block->previous_free;
  block->word &= ~Block::kFree;
  free_bytes_ -= block->Size();
}

void* Region::Take(Block* free_block, uint32_t size) {
  ++live_blocks_;
  // A remainder too small for a header and 24 bytes goes along with the block. From 200 free
  // bytes, a request for 184 takes all 200.
  if (free_block->Size() < size + kSplitMargin) {
    Unlink(free_block);
    return free_block->Data();
  }
  free_bytes_ -= size + kHeaderSize;
  // The tail is handed out, so the front stays in the free list without relinking. A request for
  // 104 out of 200 leaves 88 in front.
  return Split(free_block, free_block->Size() - size - kHeaderSize)->Data();
}

void* Region::Allocate(uint32_t size) {
  // Counts the free bytes in blocks not yet visited. Once they are fewer than the request, no
  // later block can fit and the search stops early.
  uint32_t unseen_bytes = free_bytes_;
  uint32_t largest_seen = 0;
  for (uint32_t offset = kAnchorOffset; offset != 0 && unseen_bytes >= size;) {
    Block* block = At(offset);
    // The anchor keeps a margin so that Take always splits it and never unlinks the head of the
    // list.
    const uint32_t reserved = offset == kAnchorOffset ? std::min(block->Size(), kSplitMargin) : 0;
    const uint32_t usable = block->Size() - reserved;
    if (usable >= size) return Take(block, size);
    largest_seen = std::max(largest_seen, usable);
    unseen_bytes -= block->Size();
    offset = block->next_free;
  }
  // An upper bound: a block not visited cannot exceed the bytes left uncounted.
  largest_free_hint_ = std::max(largest_seen, unseen_bytes);
  return nullptr;
}

void* Region::AllocateWhole() {
  holds_large_block_ = true;
  // Expects a region without other blocks. The request is the anchor's size less the split margin,
  // so the anchor keeps 24 bytes.
  return Take(At(kAnchorOffset), size_ - kOverhead);
}

void Region::Free(void* data) {
  --live_blocks_;
  Block* block = Block::Of(data);
  if (!block->Has(Block::kLast) && block->Following()->Has(Block::kFree)) {
    // Unlinking comes first because it subtracts the neighbour's size, which Absorb then wipes
    // out.
    Unlink(block->Following());
    Absorb(block, block->Following());
  }
  if (Block* preceding = At(block->preceding); preceding->Has(Block::kFree)) {
    // The preceding block is already listed, so only the count changes. Freeing 104 bytes behind a
    // free 88 makes one block of 200 and adds 112, header included.
    free_bytes_ += block->Size() + kHeaderSize;
    Absorb(preceding, block);
    block = preceding;
  } else {
    Link(block);
  }
  largest_free_hint_ = std::max(largest_free_hint_, block->Size());
}

bool Region::Resize(void* data, uint32_t size) {
  Block* block = Block::Of(data);
  if (block->Has(Block::kLast)) return false;
  Block* following = block->Following();
  const uint32_t old_size = block->Size();
  const uint32_t spare = following->Size();
  // Shrinking needs a free neighbour as well, to take what is given up; otherwise the caller has
  // to move the block.
  if (!following->Has(Block::kFree) || size > old_size + kHeaderSize + spare) return false;

  Unlink(following);
  Absorb(block, following);
  // A block that takes half of its neighbour is probably still growing, and gets all of it.
  if (size < old_size + spare / 2) {
    // With 104 bytes and a free neighbour of 200, the merged block has 312. A request for 136 is
    // below 204, so 168 go back to the list; a request for 216 keeps all 312.
    Block* rest = Split(block, size);
    Link(rest);
    largest_free_hint_ = std::max(largest_free_hint_, rest->Size());
  }
  return true;
}

bool Region::IsLastBlock(const void* data) { return Block::Of(data)->Has(Block::kLast); }

// Blocks merge back into the anchor as they are freed, so it is the last block only when no other
// remains.
bool Region::IsEmpty() const { return At(kAnchorOffset)->Has(Block::kLast); }

bool Region::VisitBlocks(const std::function<bool(const Block&)>& visit) const {
  const uint32_t end = size_ - kUnusedTail;
  uint32_t preceding = 0;
  for (uint32_t offset = kAnchorOffset; offset < end;) {
    const Block& block = *At(offset);
    const uint32_t following = offset + kHeaderSize + block.Size();
    // Each header is checked before the visitor sees it and before its size leads to the next one.
    // A false result means either a broken chain or a visitor that stopped.
    const bool sound = block.Has(Block::kValid) && block.preceding == preceding &&
                       block.Size() % kBlockAlignment == kHeaderSize && following <= end &&
                       block.Has(Block::kLast) == (following == end);
    if (!sound || !visit(block)) return false;
    preceding = offset;
    offset = following;
  }
  return true;
}

bool Region::VisitLiveBlocks(const BlockVisitor& visit) const {
  return VisitBlocks([&](const Block& block) {
    // A live block's data starts where a free block keeps its list links. Free blocks and the
    // anchor are passed over without ending the visit.
    return !block.IsLive() || visit(&block.previous_free, block.Size());
  });
}

bool Region::IsConsistent() const {
  uint32_t free_bytes = 0;
  uint32_t live_blocks = 0;
  const bool intact = VisitBlocks([&](const Block& block) {
    if (block.Has(Block::kFree)) free_bytes += block.Size();
    if (block.IsLive()) ++live_blocks;
    return true;
  });
  // The chain must be sound and both recounted totals must match the running ones.
  return intact && free_bytes == free_bytes_ && live_blocks == live_blocks_;
}

}  // namespace pimora
