// A lock for sections that last from nanoseconds to a few microseconds. Taking and giving it up is
// one atomic operation each, where a mutex also calls into the C library both ways; a thread that
// finds it taken polls, then yields, then sleeps, instead of queuing. Not recursive.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/threads/clock.h"

namespace pimora {

// Returns once `is_free` holds: polls a while, then yields, then sleeps a millisecond at a time.
template <typename IsFree>
void PollUntil(IsFree is_free) {
  constexpr int64_t kSpins = 200;
  constexpr int64_t kYields = 100;
  for (int64_t round = 0; !is_free(); ++round) {
    if (round >= kSpins) platform::Sleep(round < kSpins + kYields ? 0 : 1);
  }
}

class PollingLock {
 public:
  void lock() {
    if (taken_.exchange(true, std::memory_order_acquire)) [[unlikely]]
      WaitAndTake();
  }

  void unlock() { taken_.store(false, std::memory_order_release); }

 private:
  // Out of line, so that a lock taken in many places costs each of them two instructions.
  [[gnu::noinline]] void WaitAndTake() {
    do {
      PollUntil([this] { return !taken_.load(std::memory_order_relaxed); });
    } while (taken_.exchange(true, std::memory_order_acquire));
  }

  std::atomic<bool> taken_ = false;
};

}  // namespace pimora
