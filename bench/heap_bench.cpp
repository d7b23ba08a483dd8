#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "base/memory/heap.h"
#include "compare.h"

namespace pimora::bench {
namespace {

// Replaces random members of a working set of small blocks.
template <typename Allocate, typename Free>
Workload Churn(Allocate allocate, Free release) {
  return [=](benchmark::State& state) {
    std::jthread([] {}).join();  // The engine is never single-threaded, which malloc would exploit.
    std::minstd_rand random;
    std::vector<void*> blocks(1024);
    for (auto _ : state) {
      const auto draw = random();
      void*& block = blocks[draw % blocks.size()];
      release(block);
      block = allocate(16 + draw / blocks.size() % 112);
      benchmark::DoNotOptimize(block);
    }
    for (void* block : blocks) release(block);
  };
}

// Frees the same number of blocks in random order, spread over regions of the given size.
Workload FreeScattered(size_t region_size) {
  return [=](benchmark::State& state) {
    std::vector<void*> blocks(50000);
    for (auto _ : state) {
      state.PauseTiming();
      ZAMHeap* heap = zamHeapCreate(region_size, region_size);
      for (void*& block : blocks) block = zamHeapAllocate(heap, 1000);
      std::shuffle(blocks.begin(), blocks.end(), std::minstd_rand());
      state.ResumeTiming();
      for (size_t i = 0; i < blocks.size() / 2; ++i) zamHeapFree(heap, blocks[i]);
      state.PauseTiming();
      zamHeapDestroy(heap);
      state.ResumeTiming();
    }
  };
}

}  // namespace

void RegisterComparisons() {
  Compare(
      "small allocate and free",
      Churn([](size_t size) { return zamHeapAllocate(nullptr, size); },
            [](void* block) { zamHeapFree(nullptr, block); }),
      "malloc",
      Churn([](size_t size) { return std::malloc(size); }, [](void* block) { std::free(block); }),
      2.0);
  Compare("free among 800 regions", FreeScattered(size_t{64} << 10), "among 200 regions",
          FreeScattered(size_t{256} << 10), 1.5);
}

}  // namespace pimora::bench
