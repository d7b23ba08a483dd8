#include "base/memory/region_source.h"

#include <atomic>
#include <new>

#include "base/error.h"
#include "base/memory/region.h"
#include "platform/dialogs.h"
#include "platform/pages.h"

namespace pimora {
namespace {

std::atomic<ZAMNoMemoryHook> no_memory_hook = nullptr;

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
    void* memory =
        parent ? zamHeapAllocate(parent, size, kHeapNoRetryBox) : platform::AllocatePages(size);
    if (memory) return new (memory) Region(static_cast<uint32_t>(size));
    if (!ShouldRetry(attempt, flags)) return nullptr;
  }
}

void ReleaseRegion(Region* region, ZAMHeap* parent) {
  if (parent) {
    zamHeapFree(parent, region);
  } else {
    platform::FreePages(region, region->size());
  }
}

}  // namespace pimora
