#include "base/memory/heap.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/memory/region_allocator.h"
#include "base/memory/stack_heap.h"
#include "base/object.h"

namespace pimora {
namespace {

bool IsFilledWith(const void* block, size_t size, uint8_t value) {
  const std::vector<uint8_t> expected(size + 1, value);
  return std::memcmp(block, expected.data(), size) == 0;
}

// Allocates, resizes and frees at random, checking that every block keeps its own filling.
void RunTraffic(ZAMHeap* heap, uint32_t seed) {
  struct Slot {
    uint8_t* data = nullptr;
    size_t size = 0;
    uint8_t filling = 0;
  };
  std::mt19937 random(seed);
  std::vector<Slot> slots(600);
  for (int step = 0; step < 20000; ++step) {
    Slot& slot = slots[random() % slots.size()];
    ASSERT_TRUE(!slot.data || IsFilledWith(slot.data, slot.size, slot.filling));
    if (random() % 3 == 0) {
      zamHeapFree(heap, std::exchange(slot, {}).data);
      continue;
    }
    const size_t size = random() % (random() % 50 == 0 ? 100000 : 600);
    const size_t kept = std::min(size, slot.size);
    slot.data = static_cast<uint8_t*>(zamHeapReallocate(heap, slot.data, size));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(slot.data) % 16, 0u);
    ASSERT_GE(zamHeapGetLength(heap, slot.data), static_cast<int32_t>(size));
    ASSERT_TRUE(IsFilledWith(slot.data, kept, slot.filling));
    slot.size = size;
    slot.filling = static_cast<uint8_t>(random());
    std::memset(slot.data, slot.filling, size);
    if (step % 2000 == 0) {
      ASSERT_EQ(zamVerifyHeapChain(heap), 0);
    }
  }
  for (const Slot& slot : slots) zamHeapFree(heap, slot.data);
}

std::string Dump(ZAMHeap* heap, int max_lines) {
  testing::internal::CaptureStderr();
  zamHeapDump(heap, max_lines);
  return testing::internal::GetCapturedStderr();
}

TEST(HeapConcurrencyTest, RandomTrafficKeepsContentsInAHeapAndItsChild) {
  ZAMHeap* parent = zamHeapCreate();
  ZAMHeap* child = zamHeapCreate(0, 0, 0, parent);
  {
    std::vector<std::jthread> threads;
    for (uint32_t seed = 0; seed < 4; ++seed) {
      threads.emplace_back(RunTraffic, seed % 2 ? child : parent, seed);
    }
  }
  EXPECT_EQ(Dump(child, 10), "");
  zamHeapDestroy(child);
  EXPECT_EQ(zamVerifyHeapChain(parent), 0);
  EXPECT_EQ(Dump(parent, 10), "");
  zamHeapDestroy(parent);
}

// Blocks pass between threads through shared slots, so that most end on a thread other than the
// one that made them, parked or merged, while the others make and end theirs.
void TradeBlocks(ZAMHeap* heap, std::vector<std::atomic<uint8_t*>>& slots, uint32_t seed) {
  std::minstd_rand random(seed);
  for (int step = 0; step < 40000; ++step) {
    // Each block begins with its length and is filled after that with the length's low byte.
    const size_t size = sizeof(size_t) + random() % (random() % 100 == 0 ? 5000 : 300);
    auto* block = static_cast<uint8_t*>(zamHeapAllocate(heap, size));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, &size, sizeof size);
    std::memset(block + sizeof size, static_cast<uint8_t>(size), size - sizeof size);

    uint8_t* const taken = slots[random() % slots.size()].exchange(block);
    if (!taken) continue;
    size_t taken_size = 0;
    std::memcpy(&taken_size, taken, sizeof taken_size);
    ASSERT_GE(zamHeapGetLength(heap, taken), static_cast<int32_t>(taken_size));
    ASSERT_TRUE(IsFilledWith(taken + sizeof taken_size, taken_size - sizeof taken_size,
                             static_cast<uint8_t>(taken_size)));
    zamHeapFree(heap, taken);
  }
}

TEST(HeapConcurrencyTest, BlocksEndedByAnotherThreadKeepTheHeapWhole) {
  ZAMHeap* heap = zamHeapCreate();
  std::vector<std::atomic<uint8_t*>> slots(64);
  {
    std::vector<std::jthread> threads;
    for (uint32_t seed = 0; seed < 4; ++seed) {
      threads.emplace_back(TradeBlocks, heap, std::ref(slots), seed);
    }
  }
  for (auto& slot : slots) zamHeapFree(heap, slot.exchange(nullptr));
  EXPECT_EQ(zamVerifyHeapChain(heap), 0);
  EXPECT_EQ(Dump(heap, 10), "");
  zamHeapDestroy(heap);
}

TEST(HeapTest, RefusesWhatIsNotItsOwnLiveBlock) {
  ZAMHeap* parent = zamHeapCreate();
  ZAMHeap* heap = zamHeapCreate(0, 0, 0, parent);
  zamHeapDestroy(parent);  // The child keeps it alive.
  auto* live = static_cast<uint32_t*>(zamHeapAllocate(heap, 64));
  std::fill_n(live, 16, 0x10000006);  // Looks like a header.
  void* freed = zamHeapAllocate(heap, 0);
  EXPECT_EQ(zamHeapGetLength(heap, freed), 8);
  zamHeapFree(heap, freed);
  auto* parked = static_cast<char*>(zamHeapAllocate(heap, 40));  // Small blocks are kept aside.
  zamHeapFree(heap, parked);

  void* foreign = zamHeapAllocate(nullptr, 8);
  for (void* pointer : {freed, static_cast<void*>(parked), static_cast<void*>(parked + 16), foreign,
                        static_cast<void*>(live + 4), reinterpret_cast<void*>(48)}) {
    zamHeapFree(heap, pointer);
    EXPECT_EQ(zamHeapGetLength(heap, pointer), -1);
    EXPECT_EQ(zamHeapReallocate(heap, pointer, 100), nullptr);
  }
  EXPECT_EQ(zamHeapReallocate(heap, live, size_t{1} << 30), nullptr);
  EXPECT_EQ(zamHeapAllocate(heap, SIZE_MAX), nullptr);
  EXPECT_EQ(zamHeapGetLength(heap, live), 72);
  EXPECT_EQ(zamVerifyHeapChain(heap), 0);
  zamHeapFree(nullptr, foreign);
  zamHeapDestroy(heap);
}

TEST(HeapTest, ZeroFillCoversNewBlocksAndWhateverReallocationAdds) {
  ZAMHeap* heap = zamHeapCreate(0, 0, kHeapZeroFill);
  void* neighbour = std::memset(zamHeapAllocate(heap, 2000), 0xFF, 2000);
  auto* block = static_cast<uint8_t*>(zamHeapAllocate(heap, 40));
  EXPECT_TRUE(IsFilledWith(block, 40, 0));
  zamHeapFree(heap, neighbour);

  size_t old_size = 40;
  for (const size_t size : {200, 24, 5000, 50000, 100}) {
    std::memset(block, 7, old_size);
    block = static_cast<uint8_t*>(zamHeapReallocate(heap, block, size));
    const size_t kept = std::min(size, old_size);
    old_size = zamHeapGetLength(heap, block);
    EXPECT_TRUE(IsFilledWith(block, kept, 7)) << size;
    EXPECT_TRUE(IsFilledWith(block + kept, old_size - kept, 0)) << size;
  }
  zamHeapDestroy(heap);
}

// A heap that goes with blocks still in it leaves their headers in its pages, which the next heap
// may take over: what a stale pointer finds there must not pass for a block.
TEST(HeapTest, APointerIntoADestroyedHeapIsRefusedByTheHeapThatReusesItsPages) {
  ZAMHeap* destroyed = zamHeapCreate();
  std::vector<void*> stale(100);
  for (void*& block : stale) block = zamHeapAllocate(destroyed, 200);
  zamHeapDestroy(destroyed);

  ZAMHeap* heap = zamHeapCreate();
  for (void* block : stale) {
    EXPECT_EQ(zamHeapGetLength(heap, block), -1);
    zamHeapFree(heap, block);
  }
  EXPECT_EQ(zamVerifyHeapChain(heap), 0);
  zamHeapDestroy(heap);
}

// A region of its own for a large block may take the pages of one given back before.
TEST(HeapTest, ALargeZeroFilledBlockIsZeroOnPagesUsedBefore) {
  constexpr size_t kFillsARegion = kDefaultRegionSize - Region::kOverhead - 1000;
  ZAMHeap* heap = zamHeapCreate();
  for (const uint32_t flags : {0u, kHeapZeroFill, 0u, kHeapZeroFill}) {
    auto* block = static_cast<uint8_t*>(zamHeapAllocate(heap, kFillsARegion, flags));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(!(flags & kHeapZeroFill) || IsFilledWith(block, kFillsARegion, 0));
    std::memset(block, 0xFF, kFillsARegion);
    zamHeapFree(heap, block);
  }
  zamHeapDestroy(heap);
}

TEST(HeapTest, ALeakIsReportedAtShutDownAndStaysUsable) {
  ZAMHeap* previous = zamSetGlobalHeap(nullptr);
  const auto* object = new ZAMObject;
  EXPECT_EQ(zamHeapGetLength(nullptr, object), 8);
  delete object;
  void* leak = std::memset(zamHeapAllocate(nullptr, 20), 0xAB, 24);

  testing::internal::CaptureStderr();
  zamFreeGlobalHeap();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::MatchesRegex("ZAM の解放されていないメモリブロックがあります\n"
                                    "block [0-9A-F]+H \\(24 bytes\\) :( AB){16}\n"));
  zamHeapFree(nullptr, leak);
  zamFreeGlobalHeap();
  EXPECT_EQ(zamSetGlobalHeap(previous), nullptr);
}

// These go to the allocator itself, which sanitizer builds otherwise bypass.

// An allocator whose regions are blocks of a parent heap, whose dump so counts them.
class RegionsInAHeapTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(allocator_.Initialize(1, 0)); }

  size_t Regions() {
    constexpr int kEveryLine = 1 << 20;
    return std::ranges::count(Dump(parent_.get(), kEveryLine), '\n') - 1;  // Less the heading.
  }

  std::unique_ptr<ZAMHeap, decltype(&zamHeapDestroy)> parent_{zamHeapCreate(), zamHeapDestroy};
  RegionAllocator allocator_{kDefaultRegionSize, parent_.get()};
};

TEST_F(RegionsInAHeapTest, GivesRegionsBackExceptForASpare) {
  std::vector<void*> blocks(20);
  for (void*& block : blocks) block = allocator_.Allocate(6000, 0);
  for (void* block : blocks) allocator_.Free(block);
  EXPECT_TRUE(allocator_.IsConsistent());
  EXPECT_EQ(Regions(), 2u);
}

TEST(RegionAllocatorTest, ReusesAnExactHoleAndNoticesAnOverrun) {
  RegionAllocator allocator(kDefaultRegionSize, nullptr);
  ASSERT_TRUE(allocator.Initialize(kDefaultRegionSize, 0));
  std::vector<void*> blocks(200);
  for (void*& block : blocks) block = allocator.Allocate(600, 0);
  allocator.Free(blocks[10]);
  EXPECT_EQ(allocator.Allocate(600, 0), blocks[10]);
  EXPECT_TRUE(allocator.IsConsistent());
  std::memset(blocks[10], 0x55, 604);
  EXPECT_FALSE(allocator.IsConsistent());
}

// Room freed in regions behind full ones is found again, as the regions with room move forward,
// and the chain of regions stays whole.
TEST_F(RegionsInAHeapTest, RoomBehindFullRegionsIsUsedAgain) {
  std::vector<void*> blocks(2000);  // Too large to be parked, and enough for many regions.
  for (void*& block : blocks) block = allocator_.Allocate(600, 0);
  const size_t regions = Regions();
  // Every other block of the later regions, which leaves none of them empty.
  for (size_t index = 1000; index < blocks.size(); index += 2) allocator_.Free(blocks[index]);
  for (size_t index = 1000; index < blocks.size(); index += 2) {
    EXPECT_NE(allocator_.Allocate(600, 0), nullptr);
  }
  EXPECT_TRUE(allocator_.IsConsistent());
  EXPECT_EQ(Regions(), regions);
}

// Freed small blocks that are parked merge again before the heap would grow, so that parking never
// makes it grow: a request of another size finds the room that they leave.
TEST_F(RegionsInAHeapTest, ParkedBlocksMergeBeforeTheHeapGrows) {
  std::vector<void*> blocks(4000);
  for (void*& block : blocks) block = allocator_.Allocate(40, 0);
  // Every other block, so that every region keeps live blocks beside the parked ones.
  for (size_t index = 0; index < blocks.size(); index += 2) allocator_.Free(blocks[index]);
  const size_t regions = Regions();
  for (size_t index = 0; index < blocks.size(); index += 2) {
    EXPECT_NE(allocator_.Allocate(24, 0), nullptr);
  }
  EXPECT_TRUE(allocator_.IsConsistent());
  EXPECT_EQ(Regions(), regions);
}

// Consecutive blocks, cut one after the other from the same region, split where a region ends.
std::vector<std::vector<void*>> RegionsOf(const std::vector<void*>& blocks, size_t step) {
  std::vector<std::vector<void*>> regions;
  for (size_t index = 0; index < blocks.size(); ++index) {
    const auto distance =
        static_cast<uint8_t*>(blocks[index - (index > 0)]) - static_cast<uint8_t*>(blocks[index]);
    if (index == 0 || std::cmp_not_equal(distance, step)) regions.emplace_back();
    regions.back().push_back(blocks[index]);
  }
  return regions;
}

// A region whose blocks have all ended takes back only its own parked ones: those parked in the
// middle of the same lists from other regions are still handed out again as they are.
TEST_F(RegionsInAHeapTest, ARegionThatEmptiesLeavesOtherParkedBlocksInUse) {
  constexpr size_t kSize = 40;
  constexpr size_t kStep = kSize + 8;
  std::vector<void*> blocks(3000);
  for (void*& block : blocks) block = allocator_.Allocate(kSize, 0);
  const auto regions = RegionsOf(blocks, kStep);
  ASSERT_GE(regions.size(), 3u);
  const std::vector<void*>& kept = regions[1];
  const std::vector<void*>& emptied = regions[2];

  std::set<void*> parked;
  for (size_t index = 0; index < emptied.size(); ++index) {
    if (index % 2 == 0 && index < kept.size()) {
      allocator_.Free(kept[index]);
      parked.insert(kept[index]);
    }
    allocator_.Free(emptied[index]);
  }
  EXPECT_TRUE(allocator_.IsConsistent());

  std::set<void*> reused;
  for (size_t count = 0; count < parked.size(); ++count)
    reused.insert(allocator_.Allocate(kSize, 0));
  EXPECT_EQ(reused, parked);
  EXPECT_TRUE(allocator_.IsConsistent());
}

// A program that ends a large set of small values, in whatever order, gives back every region that
// they filled but the spare, as it would without parking: also where the last block to end in a
// region is one that is not parked, being too small or one too many of its size.
TEST_F(RegionsInAHeapTest, AMassReleaseInRandomOrderGivesTheRegionsBack) {
  struct Lengths {
    size_t least;
    size_t spread;
  };
  constexpr Lengths kCases[] = {{16, 112}, {1, 128}, {40, 1}};
  void* kept = allocator_.Allocate(40, 0);  // In the first region, which stays anyway.
  std::minstd_rand random;
  for (const auto [least, spread] : kCases) {
    SCOPED_TRACE(least);
    std::vector<void*> blocks(200000);
    for (void*& block : blocks) block = allocator_.Allocate(least + random() % spread, 0);
    std::ranges::shuffle(blocks, random);
    for (void* block : blocks) allocator_.Free(block);
    EXPECT_TRUE(allocator_.IsConsistent());
    EXPECT_EQ(Regions(), 2u);
  }
  allocator_.Free(kept);
}

TEST(RegionAllocatorTest, ExhaustionAsksTheHookUntilItGivesUp) {
  static std::vector<int> attempts;
  attempts.clear();
  zamHeapHookNoMemory([](int attempt) {
    attempts.push_back(attempt);
    return std::array{0, 6, 1}.at(attempt);
  });
  ZAMHeap* parent = zamHeapCreate();
  EXPECT_FALSE(RegionAllocator(kDefaultRegionSize, parent).Initialize(kAllocationLimit, 0));
  EXPECT_THAT(attempts, testing::ElementsAre(0, 1, 2));
  zamHeapHookNoMemory(nullptr);
  zamHeapDestroy(parent);
}

TEST(StackHeapTest, BumpsRewindsAndGrows) {
  const StackHeapPtr heap(zamStackHeapCreate(1, 1));
  const auto allocate = [&](size_t size) {
    return static_cast<char*>(std::memset(zamStackHeapAllocate(heap.get(), size), 1, size));
  };
  char* first = allocate(1);
  char* second = allocate(17);
  EXPECT_EQ(second, first + 16);
  zamStackHeapLeave(heap.get(), second + 1);
  EXPECT_EQ(allocate(1), second + 32);
  zamStackHeapLeave(heap.get(), second);
  EXPECT_EQ(allocate(1), second);

  char* grown = allocate(10000);
  zamStackHeapLeave(heap.get(), first);
  EXPECT_EQ(allocate(1), grown + 10000);
  EXPECT_EQ(zamStackHeapAllocate(heap.get(), SIZE_MAX), nullptr);
  zamStackHeapFree(heap.get());
  EXPECT_EQ(allocate(1), first);
}

}  // namespace
}  // namespace pimora
