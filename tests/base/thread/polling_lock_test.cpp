#include "base/thread/polling_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace pimora {
namespace {

// Each thread reads, yields and writes back, so that any overlap of two holders loses a count.
TEST(PollingLockThreadTest, KeepsOneHolderAtATime) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  PollingLock lock;
  int count = 0;
  {
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
      threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
          const std::scoped_lock held(lock);
          const int seen = count;
          if (round % 64 == 0) std::this_thread::yield();
          count = seen + 1;
        }
      });
    }
  }
  EXPECT_EQ(count, kThreads * kRounds);
}

}  // namespace
}  // namespace pimora
