/*
 * Exercises threads with message loops, the named events and mutexes, and child processes, which
 * are waited for in the same way as threads. RecordingThread writes down the order in which its
 * hooks and messages run, and the test reads that record once the thread has reached a known
 * point. Timeouts are kept to a few milliseconds and prove that something is still running or
 * still held.
 */
#include "base/thread/thread.h"

#include <string>

#include "base/thread/process.h"
#include "platform/threads/clock.h"
#include "support/printers.h"
#include "support/scoped_variable.h"
#include "support/scratch_directory.h"

namespace pimora {
namespace {

using namespace std::string_view_literals;

// Notes the start hook, the messages and the end hook in one string. The string has no lock: the
// thread writes it, and others may read it only after BeginThread has returned or the thread has
// ended.
class RecordingThread : public ZAMThread {
 public:
  std::string record;

 protected:
  void OnBeginThread() override {
    // A question mark would show that the hook ran before the thread's id was stored, or on
    // another thread.
    record += GetThreadId() == platform::CurrentThreadId() ? "<" : "?";
  }
  void OnEndThread() override { record += ">"; }
  void DispatchThreadMessage(const platform::Message& message) override {
    record += std::to_string(message.id);
  }
};

TEST(ThreadTest, RunsItsMessageLoopBetweenTheHooksAndCanBeReusedAfterClosing) {
  RecordingThread thread;
  EXPECT_EQ(thread.WaitForExit(), zamErrGeneral);
  ASSERT_OK(thread.BeginThread());
  // Holds only because BeginThread returns after the start hook has run.
  EXPECT_EQ(thread.record, "<");
  EXPECT_EQ(thread.WaitForExit(1), zamErrTimeout);
  thread.GetMessageQueue()->PostNumbered(7);
  // The quit is queued behind message 7, so 7 is still dispatched before the loop ends.
  thread.PostQuit();
  EXPECT_OK(thread.WaitForExit());
  EXPECT_EQ(thread.record, "<7>");

  // A thread that has ended still counts as begun until Close.
  EXPECT_EQ(thread.BeginThread(), zamErrGeneral);
  thread.Close();
  ASSERT_OK(thread.BeginThread([] { return 42; }));
  uint32_t exit_code = 0;
  EXPECT_OK(thread.WaitForExit(kInfinite, &exit_code));
  EXPECT_EQ(exit_code, 42u);
}

TEST(ThreadTest, APumpingWaitEndsByTimeByQuitOrWithTheThread) {
  // The queue of the thread running the test, which WaitPumpingMessages serves while it waits.
  platform::MessageQueue& queue = *platform::MessageQueue::Current();
  ZAMThread thread;
  EXPECT_EQ(thread.WaitPumpingMessages(), zamErrGeneral);
  ASSERT_OK(thread.BeginThread());

  const uint64_t start = platform::RealMilliseconds();
  EXPECT_EQ(thread.WaitPumpingMessages(45), zamErrTimeout);
  EXPECT_GE(platform::RealMilliseconds() - start, 45u);
  // A quit in the waiting thread's own queue breaks off the wait; the other thread goes on running
  // and is ended by the next step.
  queue.PostQuit();
  EXPECT_EQ(thread.WaitPumpingMessages(), zamErrAborted);
  // The closure runs inside the wait below. If the wait did not dispatch messages, the thread
  // would get no quit and the wait would not end.
  queue.Post([&] { thread.PostQuit(); });
  EXPECT_OK(thread.WaitPumpingMessages());
}

TEST(SyncObjectTest, EventsAreManualResetAndSharedByName) {
  ZAMEventObject event;
  ZAMEventObject namesake;
  EXPECT_EQ(event.SetEvent(), zamErrGeneral);
  ASSERT_OK(event.Create(true, u"shared"));
  // Opens the event that exists already, so the false is ignored and the waits below succeed. That
  // both of them succeed shows that a wait does not reset the event.
  ASSERT_OK(namesake.Create(false, u"shared"));
  EXPECT_OK(namesake.Wait(0));
  EXPECT_OK(event.Wait(0));
  EXPECT_OK(namesake.ResetEvent());
  EXPECT_EQ(event.Wait(0), zamErrTimeout);
}

TEST(SyncObjectThreadTest, ANamedMutexReportsThatItExistsAndStaysWithItsOwner) {
  const test::ScratchDirectory scratch;
  // Gives the mutex names a directory of their own, so a "game" held elsewhere on the machine
  // cannot interfere. It is declared after the scratch directory and so is restored before that is
  // removed.
  const test::ScopedVariable runtime("XDG_RUNTIME_DIR", scratch.Path());
  ZAMMutexObject mutex;
  ASSERT_OK(mutex.Create(true, u"game"));
  ZAMThread rival;
  ASSERT_OK(rival.BeginThread([] {
    ZAMMutexObject namesake;
    // zamErrPending says that the name exists, yet the object is usable: it can be waited on, but
    // not released by a thread that does not own it.
    EXPECT_EQ(namesake.Create(true, u"game"), zamErrPending);
    EXPECT_EQ(namesake.Wait(1), zamErrTimeout);
    EXPECT_EQ(namesake.Release(), zamErrGeneral);
    return 0;
  }));
  EXPECT_OK(rival.WaitForExit());
  EXPECT_OK(mutex.Release());
  EXPECT_OK(mutex.Create(false, u"game"));
}

TEST(ProcessTest, PassesArgumentsEnvironmentAndDirectoryWithoutAShell) {
  const test::ScratchDirectory scratch;
  ZAMProcess process;
  // The quoted "$A; 表" arrives as $0 with its dollar sign intact, which shows that no shell
  // expanded the command line. HOME is empty because the given variables replace the whole
  // environment. They are separated by nulls, which the sv literal preserves.
  ASSERT_OK(process.Create({}, uR"(sh -c "echo \"$0|$A|$B|$HOME\" >out; exit 3" "$A; 表")", 0,
                           u"A=1\0B=é\0\0"sv, scratch.WidePath()));
  uint32_t exit_code = 0;
  EXPECT_OK(process.WaitForExit(kInfinite, &exit_code));
  EXPECT_EQ(exit_code, 3u);
  EXPECT_EQ(scratch.Read("out"), "$A; 表|1|é|\n");

  // The program comes from the first argument, with backslashes accepted as separators, and the
  // command line's first word is merely the name passed on. A death by signal 9 is reported as 128
  // + 9 = 137.
  ASSERT_OK(process.Create(u"\\bin\\sh", uR"(any-name -c "kill -9 $$")"));
  EXPECT_OK(process.WaitForExit(kInfinite, &exit_code));
  EXPECT_EQ(exit_code, 128u + 9);

  // A missing program or directory is reported by Create itself, not by an exit code later, and
  // leaves nothing to wait for.
  EXPECT_EQ(process.Create({}, u"no-such-program"), zamErrGeneral);
  EXPECT_EQ(process.Create({}, u"sh", 0, {}, scratch.WidePath("missing")), zamErrGeneral);
  EXPECT_EQ(process.WaitForExit(), zamErrGeneral);
  EXPECT_TRUE(process.IsKindOf("ZAMThread") && !process.IsKindOf("ZAMSyncObject"));
}

}  // namespace
}  // namespace pimora
