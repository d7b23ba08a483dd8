// A heap's recursive lock. It is taken for every allocation and held for nanoseconds, so it costs
// one atomic exchange where a mutex costs two, and a thread that finds it taken polls instead of
// queuing.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/thread/polling_lock.h"

namespace pimora {

class HeapLock {
 public:
  void lock() {
    if (!IsHeldByCaller()) {
      const void* nobody = nullptr;
      while (!owner_.compare_exchange_weak(nobody, &thread_marker_, std::memory_order_acquire)) {
        PollUntil([this] { return owner_.load(std::memory_order_relaxed) == nullptr; });
        nobody = nullptr;
      }
    }
    ++depth_;
  }

  void unlock() {
    if (IsHeldByCaller() && --depth_ == 0) owner_.store(nullptr, std::memory_order_release);
  }

 private:
  bool IsHeldByCaller() const { return owner_.load(std::memory_order_relaxed) == &thread_marker_; }

  static inline thread_local char thread_marker_ = 0;  // Its address names the thread.

  std::atomic<const void*> owner_ = nullptr;
  uint32_t depth_ = 0;
};

}  // namespace pimora
