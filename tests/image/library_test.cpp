/*
 * Checks the library's start and stop, its processor word and its engine threads. Starting is
 * counted, and the last close destroys the task resource of the calling thread, which a Witness
 * reports through a flag. An engine thread destroys its own task resource when it ends, while the
 * library is still open. Progress is worked out from a manual clock, so no real time has to pass.
 */
#include "image/library.h"

#include "base/processor.h"
#include "image/engine_thread.h"
#include "image/image_buffer.h"
#include "platform/threads/clock.h"
#include "support/printers.h"

namespace pimora {
namespace {

struct Witness : TaskResource {
  explicit Witness(bool& released) : released(released) {}
  ~Witness() override { released = true; }
  // Written from the destructor, so the flag must outlive the resource; the tests declare it
  // before handing the Witness over.
  bool& released;
};

TEST(Library, StopsWithItsLastUserButSparesLiveImages) {
  bool released = false;
  oxnInitializeLibrary();
  oxnInitializeLibrary();
  GetTaskResource() = std::make_unique<Witness>(released);
  const ImageRef survivor = CreateImageBuffer(kImageRgb, 2, 2, 32);

  oxnCloseLibrary();
  EXPECT_FALSE(released);
  oxnCloseLibrary();
  EXPECT_TRUE(released);
  // Images do not depend on the library being open: their pixels stay writable after the last
  // close.
  EXPECT_OK(FillImageBuffer(*survivor, 1));
}

TEST(Library, EnablingReplacesTheProcessorWord) {
  const uint32_t detected = oxnGetEnabledProcessorType();
  EXPECT_NE(detected & kProcessorSse2, 0U);
  oxnEnableProcessorType(kProcessorSse);
  EXPECT_EQ(oxnGetEnabledProcessorType(), kProcessorSse);
  oxnDisableProcessorType(~0U);
  EXPECT_EQ(oxnGetEnabledProcessorType(), 0U);
  // Zero stands for the detected set rather than for no features, and it also puts the shared word
  // back for whatever runs next.
  oxnEnableProcessorType(0);
  EXPECT_EQ(oxnGetEnabledProcessorType(), detected);
}

TEST(EngineThread, ClosesItsTaskAndTimesProgressAcrossAClockWrap) {
  // Only 256 ticks before the 32-bit counter wraps, so the 600 ticks counted below cross zero and
  // need unsigned subtraction.
  platform::ManualClock clock(0xFFFFFF00);
  oxnInitializeLibrary();
  bool released = false;
  EOXNThread thread;
  ASSERT_OK(thread.BeginThread([&] {
    GetTaskResource() = std::make_unique<Witness>(released);
    return 0U;
  }));
  ASSERT_OK(thread.WaitForExit());
  EXPECT_TRUE(released);
  oxnCloseLibrary();

  clock.Advance(100);
  EXPECT_EQ(thread.GetProgress(), 0);
  thread.StartProgress(1000, 0x10000);
  clock.Advance(500);
  // Elapsed time runs from the start of the thread, 100 + 500, whereas progress counts from
  // StartProgress: 500 of 1000 ticks is half of 0x10000.
  EXPECT_EQ(thread.GetElapsedTime(), 600U);
  EXPECT_EQ(thread.GetProgress(), 0x8000);
  clock.Advance(5000);
  // Progress stops at its end value however long the clock runs on.
  EXPECT_EQ(thread.GetProgress(), 0x10000);
}

}  // namespace
}  // namespace pimora
