#include "sprite/core/tree_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/printers.h"

namespace pimora {
namespace {

// The thread ends without unlocking, which must not keep the lock either.
bool OthersCanLock() {
  static WindowLock elsewhere;
  bool locked = false;
  std::thread([&] { locked = elsewhere.Lock(0).Succeeded(); }).join();
  return locked;
}

TEST(TreeLockThreads, IsOneLockWithLevelsForEachWindow) {
  WindowLock first, second;
  ASSERT_OK(first.Lock());
  ASSERT_OK(first.Lock());
  ASSERT_OK(second.Lock());
  std::thread([&] { EXPECT_EQ(first.Unlock(), zamErrGeneral); }).join();

  int levels = 0;
  while (first.Unlock().Succeeded()) ++levels;
  EXPECT_EQ(levels, 2);
  EXPECT_FALSE(OthersCanLock());
  ASSERT_OK(second.Unlock());
  EXPECT_TRUE(OthersCanLock());
}

TEST(TreeLockThreads, LevelsCanBeSetAsideAndGoWithTheirWindow) {
  WindowLock kept;
  auto closed = std::make_unique<WindowLock>();
  ASSERT_OK(kept.Lock());
  ASSERT_OK(closed->Lock());
  {
    const ScopedTreeUnlock unlock;
    { const ScopedTreeLock served_meanwhile; }
    EXPECT_TRUE(OthersCanLock());
    closed.reset();
  }
  EXPECT_FALSE(OthersCanLock());

  SuspendTreeLock();
  EXPECT_TRUE(OthersCanLock());
  ResumeTreeLock();
  EXPECT_FALSE(OthersCanLock());
  ASSERT_OK(kept.Unlock());
  EXPECT_TRUE(OthersCanLock());
}

// A thread that a pause parks lends its levels: the engine's scopes get in, but no other window's
// Lock does, not even one that was already waiting, until the levels are back.
TEST(TreeLockThreads, LentLevelsKeepOtherLocksOut) {
  WindowLock window;
  ASSERT_OK(window.Lock());
  std::atomic<bool> got = false;
  std::thread waiter([&] {
    EXPECT_OK(window.Lock());
    got = true;
    EXPECT_OK(window.Unlock());
  });
  // Only so that the waiter is likely to be waiting already; the outcome does not depend on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  SuspendWindowLevels();
  EXPECT_FALSE(OthersCanLock());
  std::thread([] { const ScopedTreeLock served_meanwhile; }).join();
  ASSERT_TRUE(ResumeTreeLock(platform::kInfinite));
  EXPECT_FALSE(got);
  ASSERT_OK(window.Unlock());
  waiter.join();
  EXPECT_TRUE(got);
  EXPECT_TRUE(OthersCanLock());
}

}  // namespace
}  // namespace pimora
