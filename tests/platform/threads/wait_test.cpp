/*
 * Checks waits on events and locks with real threads and real time, from a single acquisition out
 * of several ready objects to locks that are known by name. Threads are joined before their
 * results are compared, so the counts are final. Where one wait uses up an object or one lock is
 * closed, the next expectation builds on the state left behind, so the order of the statements
 * matters.
 */
#include "platform/threads/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/threads/clock.h"
#include "platform/threads/named_lock.h"
#include "support/scoped_variable.h"
#include "support/scratch_directory.h"

namespace pimora::platform {
namespace {

TEST(WaitTest, AcquiresOnlyTheFirstReadyObjectAndTimesOutInRealTime) {
  // If timeouts were measured on this clock, which stands still, the 20 ms wait below would never
  // end.
  const ManualClock stopped_clock;
  Event unset;
  Event first(Event::Mode::kAutoReset, true);
  Event second(Event::Mode::kAutoReset, true);
  EXPECT_EQ(WaitForAny({&unset, nullptr, &first, &second}, 0), 2u);
  // The first wait reset only the object it returned, so second is still set. The null entry is
  // skipped but keeps its place in the numbering.
  EXPECT_EQ(WaitForAny({&unset, nullptr, &first, &second}, 0), 3u);

  const uint64_t start = RealMilliseconds();
  EXPECT_EQ(WaitForAny({&unset, &first, &second}, 20), std::nullopt);
  EXPECT_GE(RealMilliseconds() - start, 20u);
}

// An event that is set lets through everybody who waits for it then, even one that only looks after
// it has been reset again.
TEST(EventThreadTest, ASetLetsThroughWhoeverWaitsAtTheTimeEvenIfItIsResetAtOnce) {
  Event event;
  Event never;
  std::atomic<int> waiting = 0;
  std::atomic<int> through = 0;
  std::vector<std::jthread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      ++waiting;
      // The result is a position in the list, so 1 means event and not the one that is never set.
      if (WaitForAny({&never, &event}, 5000) == 1u) ++through;
    });
  }
  while (waiting < 3) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // All are asleep by now.
  event.Set();
  event.Reset();
  // Destroying a jthread joins it, which makes the count final.
  waiters.clear();
  EXPECT_EQ(through, 3);
  EXPECT_FALSE(event.Wait(0));
}

TEST(RecursiveLockThreadTest, ExcludesOtherThreadsUntilEveryLevelIsReleased) {
  RecursiveLock lock;
  // Two levels are taken and one given back, so this thread still owns the lock once.
  ASSERT_TRUE(lock.Lock() && lock.Lock(0) && lock.Unlock());
  std::thread([&] {
    EXPECT_FALSE(lock.Lock(5));
    EXPECT_FALSE(lock.Unlock());
    // Depth tells the levels of the calling thread, hence 0 here although the lock is held.
    EXPECT_EQ(lock.Depth(), 0u);
  }).join();

  int count = 0;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 2000; ++round) {
        const std::scoped_lock held(lock);
        // A plain int, guarded by nothing but the lock. The threads are held up until the last
        // level is released below; then 4 times 2000 rounds must give 8000.
        ++count;
      }
    });
  }
  EXPECT_TRUE(lock.Unlock());
  threads.clear();
  EXPECT_EQ(count, 8000);
}

// Two openings in one process stand to each other exactly as two processes do.
TEST(NamedLockTest, ANameExistsWhileOpenAndHasOneOwner) {
  const test::ScratchDirectory scratch;
  const test::ScopedVariable runtime("XDG_RUNTIME_DIR", scratch.Path());
  auto first = NamedLock::Open(u"../名前");
  auto second = NamedLock::Open(u"../名前");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->existed());
  EXPECT_TRUE(second->existed());
  EXPECT_FALSE(NamedLock::Open(u"another")->existed());

  EXPECT_TRUE(first->Lock(0));
  EXPECT_FALSE(second->Lock(10));
  // Closing an opening gives up its lock without an Unlock, while the name lives on through
  // second.
  first.reset();
  EXPECT_TRUE(second->Lock(0));
  EXPECT_TRUE(NamedLock::Open(u"../名前")->existed());
  second.reset();
  EXPECT_FALSE(NamedLock::Open(u"../名前")->existed());
}

}  // namespace
}  // namespace pimora::platform
