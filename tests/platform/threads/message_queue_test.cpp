/*
 * Checks the queue that belongs to the calling thread: the order in which kinds of messages come
 * out, timers, filters by target, calls sent between threads, and waits that dispatch meanwhile.
 * Callbacks mostly append one letter to a shared string, so a single comparison shows both what
 * ran and in what order. Worker threads are steered by events or by what they send and post, and
 * are waited for before the test ends.
 */
#include "platform/threads/message_queue.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/threads/clock.h"
#include "platform/threads/thread.h"

namespace pimora::platform {
namespace {

class MessageQueueThreadTest : public testing::Test {
 protected:
  ~MessageQueueThreadTest() override {
    // What is still queued for a window holds its address and a callback into this fixture, so it
    // has to go before both are destroyed.
    queue_.RemoveTarget(&window_);
    queue_.RemoveTarget(&other_window_);
  }

  Task Note(char letter) {
    return [this, letter] { notes_ += letter; };
  }
  std::string Drain(const MessageFilter& filter = {}) {
    queue_.DispatchPending(100, filter);
    // Emptying the notes here makes each result cover only what ran since the last call.
    return std::exchange(notes_, "");
  }

  MessageQueue& queue_ = *MessageQueue::Current();
  int window_ = 0;
  int other_window_ = 0;
  std::string notes_;
};

TEST_F(MessageQueueThreadTest, DeliversByKindAndMergesWhatMustNotPileUp) {
  constexpr uint32_t kMove = 1;
  ManualClock clock;
  queue_.SetTimer(&window_, 1, 10, Note('t'));
  queue_.RequestPaint(&window_, Note('x'));
  queue_.RequestPaint(&window_, Note('p'));
  queue_.PostInput(Note('x'), &window_, kMove);
  queue_.PostInput(Note('m'), &window_, kMove);
  queue_.PostInput(Note('k'), &window_);
  queue_.PostInput(Note('k'), &window_);
  queue_.PostInput(Note('n'), &window_, kMove);
  queue_.Post(Note('a'));
  queue_.Post(Note('b'));
  clock.Advance(2000);
  // Posts come first, then input, painting and the timer, whatever the order of the calls. A move
  // replaces the move just before it, but n stays apart from m because the keys lie between. 2000
  // ms at a period of 10 give one t, not 200.
  EXPECT_EQ(Drain(), "abmkknpt");
}

TEST_F(MessageQueueThreadTest, TimersKeepTheirRhythmAcrossTheClockWrapping) {
  ManualClock clock(0xFFFFFFF0);
  queue_.SetTimer(&window_, 1, 10, Note('t'));
  // Counted from the start, the clock stands at 9, 13, 20, 125, 134 and 135, and wraps at 16. A
  // tick that is 3 late leaves the next due at 20; after a gap of many periods the count starts
  // anew from 125.
  const std::pair<uint32_t, const char*> steps[] = {{9, ""},    {4, "t"}, {7, "t"},
                                                    {105, "t"}, {9, ""},  {1, "t"}};
  for (const auto& [step, expected] : steps) {
    clock.Advance(step);
    EXPECT_EQ(Drain(), expected) << step;
  }
  EXPECT_TRUE(queue_.KillTimer(&window_, 1));
  clock.Advance(10);
  EXPECT_EQ(Drain(), "");
}

TEST_F(MessageQueueThreadTest, ATimerWakesASleepingThread) {
  queue_.SetTimer(&window_, 7, 5, nullptr);
  EXPECT_EQ(queue_.Get().id, 7u);
}

TEST_F(MessageQueueThreadTest, FiltersAndRemovesByTargetAndLeavesAQuitForTheMainLoop) {
  queue_.PostQuit(3);
  queue_.Post(Note('a'), &window_);
  queue_.Post(Note('b'), &other_window_);
  queue_.Post(Note('c'));
  queue_.RequestPaint(&window_, Note('p'));
  // The quit was posted first, yet a filtered dispatch leaves it queued.
  EXPECT_EQ(Drain({.target = &other_window_}), "b");
  queue_.RemoveTarget(&window_);
  EXPECT_EQ(queue_.RunUntilQuit(), 3);
  EXPECT_EQ(notes_, "c");
  EXPECT_FALSE(queue_.HasMessage());
}

TEST_F(MessageQueueThreadTest, ABlockedSenderServesSentCallsButNothingElse) {
  const auto worker = Thread::Start([] { return MessageQueue::Current()->RunUntilQuit(); });
  queue_.Post(Note('p'));
  EXPECT_TRUE(worker->queue()->Send([&] {
    EXPECT_EQ(CurrentThreadId(), worker->id());
    // The main thread is blocked in its own Send here, so s can run only if that wait serves sent
    // calls; p has to stay queued until Drain.
    EXPECT_TRUE(queue_.Send(Note('s')));
  }));
  EXPECT_EQ(Drain(), "sp");

  worker->queue()->PostQuit(5);
  worker->ended().Wait();
  EXPECT_EQ(worker->ExitCode(), 5u);
  EXPECT_FALSE(worker->queue()->Post(Note('x')));
}

TEST_F(MessageQueueThreadTest, ACallThatTimesOutOrOutlivesItsThreadNeverRuns) {
  Event go_on;
  Event served;
  const auto worker = Thread::Start([&] {
    go_on.Wait();
    MessageQueue::Current()->ServeSentCalls();
    served.Set();
    MessageQueue::Current()->Wait();  // Ends with the next call still queued.
    return 0;
  });
  // The worker still waits for go_on, so the 5 ms run out, and ServeSentCalls must later find x
  // withdrawn.
  EXPECT_FALSE(worker->queue()->Send(Note('x'), 5));
  go_on.Set();
  served.Wait();
  EXPECT_FALSE(worker->queue()->Send(Note('y')));
  worker->ended().Wait();
  EXPECT_EQ(notes_, "");
}

TEST_F(MessageQueueThreadTest, WaitDispatchingRunsMessagesUntilTheObjectIsReady) {
  Event done;
  Waitable* const objects[] = {&done};
  EXPECT_EQ(queue_.WaitDispatching(objects, 5), std::nullopt);
  // Only this thread can run the posted call, so done is set only if the wait dispatches.
  const auto worker = Thread::Start([&] { return queue_.Post([&] { done.Set(); }); });
  EXPECT_EQ(queue_.WaitDispatching(objects, kInfinite), 0u);
  worker->ended().Wait();
}

}  // namespace
}  // namespace pimora::platform
