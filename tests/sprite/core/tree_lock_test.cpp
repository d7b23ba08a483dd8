#include "sprite/core/tree_lock.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pimora
