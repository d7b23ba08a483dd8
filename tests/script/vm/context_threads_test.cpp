#include <chrono>
#include <thread>

#include "base/io/memory_file.h"
#include "platform/process/fault.h"
#include "script/vm/machine_fixture.h"
#include "script/vm/script_thread.h"
#include "support/faults.h"

namespace pimora {
namespace {

using platform::kInfinite;

// The least that a Thread class has to do.
class Worker : public ScriptThread {
 public:
  Worker(RTMContext& parent, uint32_t address) {
    child.BindAsChildOf(parent);
    EXPECT_OK(child.PrepareCall(address, {}));
    child.SetState(RunState::kRunning);
    thread_ = std::thread([this] {
      EXPECT_OK(child.ExecuteInCurrentState());
      ended_.Set();
    });
  }
  ~Worker() override { Stop(); }

  void Stop() {
    WaitForExit(kInfinite).Ignore();
    if (thread_.joinable()) thread_.join();
  }

  bool IsRunning() const override { return !ended_.IsSet(); }
  ZAMError Suspend(uint32_t milliseconds) override { return child.Suspend(milliseconds); }
  void RequestSuspend() override { EXPECT_OK(child.RequestSuspend(kInfinite)); }
  ZAMError WaitSuspended(uint32_t milliseconds) override { return child.WaitStopped(milliseconds); }
  ZAMError Resume() override { return child.Resume(); }
  ZAMError WaitForExit(uint32_t milliseconds) override {
    child.SetState(RunState::kStopped);
    return ended_.Wait(milliseconds) ? zamErrSuccess : zamErrTimeout;
  }
  void OnEndLoadContext(RTMContext&) override { Resume().Ignore(); }

  RTMContext child;

 private:
  platform::Event ended_;
  std::thread thread_;
};

class ContextThreadTest : public MachineFixture {
 public:
  ContextThreadTest() {
    SetThreadSafeMode(true);
    image.GetGlobals().prototypes.AddVariable(u"count", std::make_unique<RTMInteger>());
    code.Function(u"count").Label(1).Global(u"count").Int(1).Op(opStore, BinaryOperator::kAdd);
    code.Free().Jump(1);
    code.Function(u"sleep").Label(2).Int(600'000).Call(u"Sleep", 1).Free().Jump(2);
    EXPECT_OK(Load());
  }
  ~ContextThreadTest() override { SetThreadSafeMode(false); }

  std::shared_ptr<Worker> Start(RTMContext& parent, std::u16string_view function) {
    auto worker = std::make_shared<Worker>(parent, AddressOf(function));
    parent.AttachThread(worker);
    return worker;
  }
  int64_t Count() { return As<RTMInteger>(image.FindGlobal(u"count"))->Value(); }
  // Reads the count while the worker that changes it is held.
  int64_t CountHeld(Worker& worker) {
    EXPECT_OK(worker.child.Suspend(kInfinite));
    const int64_t count = Count();
    EXPECT_OK(worker.child.Resume());
    return count;
  }
  // Whether the worker counts on from `count`, within a time that a loaded machine and a
  // sanitizer build meet.
  bool CountsOnFrom(Worker& worker, int64_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CountHeld(worker) <= count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

TEST_F(ContextThreadTest, SuspensionsNestAndHoldTheLoop) {
  EXPECT_EQ(context.Suspend(0), zamErrGeneral);
  const auto worker = Start(context, u"count");
  for (int64_t count = 0; count < 1000;) {
    ASSERT_OK(worker->child.Suspend(kInfinite));
    count = Count();
    context.SuspendThreads();
    context.ResumeThreads();
    std::thread([&] { EXPECT_EQ(worker->child.Suspend(0), zamErrTimeout); }).join();
    ASSERT_EQ(Count(), count);
    ASSERT_OK(worker->child.Resume());
    std::this_thread::yield();
  }
}

TEST_F(ContextThreadTest, SavingHoldsAThreadThatAnotherStarted) {
  RTMContext middle;
  middle.BindAsChildOf(context);
  const auto worker = Start(middle, u"count");
  for (int round = 0; round < 50; ++round) {
    EMemoryFile file;
    ASSERT_OK(context.SaveContext(file));
    ASSERT_EQ(worker->child.GetState(), RunState::kRunning);
  }
}

TEST_F(ContextThreadTest, DumpingHoldsAThreadThatAnotherStarted) {
  RTMContext middle;
  middle.BindAsChildOf(context);
  const auto worker = Start(middle, u"count");
  for (int round = 0; round < 20; ++round) {
    context.SuspendThreads();
    const int64_t count = Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Count(), count);
    context.ResumeThreads();
  }
}

// A thread that stays in native code: it never pauses in time.
class Stubborn : public ScriptThread {
 public:
  bool IsRunning() const override { return true; }
  ZAMError Suspend(uint32_t milliseconds) override { return WaitSuspended(milliseconds); }
  void RequestSuspend() override {}
  ZAMError WaitSuspended(uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return zamErrTimeout;
  }
  ZAMError Resume() override { return zamErrSuccess; }
  ZAMError WaitForExit(uint32_t) override { return zamErrSuccess; }
  void OnEndLoadContext(RTMContext&) override {}
};

// The stubborn thread is the newest, so it is asked first; the busy one must still get the time
// limit to pause in.
TEST_F(ContextThreadTest, AThreadThatDoesNotPauseLeavesTheOthersTheirTime) {
  const auto busy = Start(context, u"count");
  const auto stubborn = std::make_shared<Stubborn>();
  context.AttachThread(stubborn);
  EXPECT_FALSE(context.SuspendThreads(300));
  const int64_t count = Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Count(), count);
  context.ResumeThreads();
  EXPECT_TRUE(CountsOnFrom(*busy, count));
}

// The leak checker's switches, present only in builds that have one.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

// One that faults when asked to pause, as a damaged one might.
class Faulting : public Stubborn {
 public:
  void RequestSuspend() override { test::WriteToNowhere(); }
};

// The busy thread is the newest, so it is asked to pause before the other faults.
TEST_F(ContextThreadTest, ABriefHoldLetsTheThreadsGoEvenAfterAFault) {
  const auto faulting = std::make_shared<Faulting>();
  context.AttachThread(faulting);
  const auto busy = Start(context, u"count");
  bool worked = false;
  auto work = [&] { worked = true; };
  // The fault abandons the frames between it and the guard, and the lists of threads that they own.
  if (__lsan_disable != nullptr) __lsan_disable();
  const bool survived = platform::GuardedCall([&] {
    context.RunWithThreadsHeldBriefly(
        300, false, [](void* closure) { (*static_cast<decltype(work)*>(closure))(); }, &work);
  });
  if (__lsan_enable != nullptr) __lsan_enable();
  ASSERT_TRUE(survived);
  EXPECT_TRUE(worked);
  EXPECT_TRUE(CountsOnFrom(*busy, CountHeld(*busy)));
  busy->Stop();  // The frames that the fault abandoned still hold it.
}

TEST_F(ContextThreadTest, TerminationJoinsBusyAndSleepingThreadsButNotDetachedOnes) {
  const auto busy = Start(context, u"count");
  const auto sleeping = Start(context, u"sleep");
  const auto moved = Start(context, u"sleep");
  RTMContext other;
  other.AttachThread(moved);
  context.Terminate(true);
  EXPECT_FALSE(busy->IsRunning());
  EXPECT_FALSE(sleeping->IsRunning());
  EXPECT_TRUE(moved->IsRunning());
}

TEST_F(ContextThreadTest, AWaitEndsWithItsObjectTheInterruptOrTheTime) {
  platform::Event event;
  context.SetInterrupt();
  EXPECT_EQ(context.WaitForObject(&event, kInfinite, kWaitInterruptible), zamErrAborted);
  EXPECT_EQ(context.WaitForObject(&event, 1, 0), zamErrTimeout);
  event.Set();
  EXPECT_OK(context.WaitForObject(&event, kInfinite, kWaitInterruptible));
}

}  // namespace
}  // namespace pimora
