#include "base/memory/region_source.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "base/error.h"
#include "base/memory/region.h"
#include "platform/dialogs.h"
#include "platform/memory/pages.h"

namespace pimora {
namespace {

std::atomic<ZAMNoMemoryHook> no_memory_hook = nullptr;

// A script that fills an Array and drops it, again and again, would spend most of its time having
// the system map and clear pages. So up to 64 MB of ordinary regions are kept for the next request:
// enough for a large document's tree, which is built and dropped whole, to reuse its pages.
constexpr size_t kMostSpareRegions = (size_t{64} << 20) / kDefaultRegionSize;

// Kept pages hold what they last held; only a caller that relies on zeroes has them cleared, as new
// pages from the system are.
class SparePages {
 public:
  void* Allocate(size_t size, bool zeroed) {
    void* pages = size == kDefaultRegionSize ? Take() : nullptr;
    if (!pages) return platform::AllocatePages(size);
    return zeroed ? std::memset(pages, 0, size) : pages;
  }

  // Pages that may still hold the headers of live blocks are cleared before they are kept: a stale
  // pointer into them could otherwise pass for a block of the region that takes them over.
  void Free(void* pages, size_t size, bool holds_blocks) {
    if (size != kDefaultRegionSize) {
      platform::FreePages(pages, size);
      return;
    }
    if (holds_blocks) std::memset(pages, 0, size);
    if (!Keep(pages)) platform::FreePages(pages, size);
  }

 private:
  void* Take() {
    const std::scoped_lock lock(mutex_);
    return count_ > 0 ? spares_[--count_] : nullptr;
  }

  bool Keep(void* pages) {
    const std::scoped_lock lock(mutex_);
    if (count_ == spares_.size()) return false;
    spares_[count_++] = pages;
    return true;
  }

  std::mutex mutex_;
  std::array<void*, kMostSpareRegions> spares_{};
  size_t count_ = 0;
};

constinit SparePages spare_pages;

bool ShouldRetry(int attempt, uint32_t flags) {
  if (const ZAMNoMemoryHook hook = no_memory_hook) {
    const ZAMError result = ZAMError::FromCode(hook(attempt));
    return result == zamErrSuccess || result == zamErrContinue;
  }
  if (flags & kHeapNoRetryBox) return false;
  const platform::MessageBoxAnswer answer = platform::ShowMessageBox({
      .text = u"メモリ確保に失敗しました。\n"
              u"他のアプリケーションで使用しているメモリを解放してください。\n"
              u"メモリ確保を再実行しますか？",
      .caption = u"◆ ZAM メモリアロケーション ◆",
      .buttons = platform::MessageBoxButtons::kYesNo,
  });
  return answer == platform::MessageBoxAnswer::kYes;
}

}  // namespace

void zamHeapHookNoMemory(ZAMNoMemoryHook hook) { no_memory_hook = hook; }

Region* ReserveRegion(size_t size, ZAMHeap* parent, uint32_t flags) {
  size = RoundUp(size, platform::kPageSize);
  if (size > kAllocationLimit) return nullptr;
  for (int attempt = 0;; ++attempt) {
    void* memory = parent ? zamHeapAllocate(parent, size, kHeapNoRetryBox)
                          : spare_pages.Allocate(size, flags & kHeapZeroFill);
    if (memory) return new (memory) Region(static_cast<uint32_t>(size));
    if (!ShouldRetry(attempt, flags)) return nullptr;
  }
}

void ReleaseRegion(Region* region, ZAMHeap* parent) {
  if (parent) {
    zamHeapFree(parent, region);
  } else {
    // A large block's header follows the anchor, so in the next region that takes these pages it
    // passes for a block only once blocks have been cut over it.
    const bool holds_blocks = !region->IsEmpty() && !region->holds_large_block();
    spare_pages.Free(region, region->size(), holds_blocks);
  }
}

}  // namespace pimora
