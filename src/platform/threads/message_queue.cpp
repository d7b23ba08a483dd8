// Closures are neither run nor destroyed under the queue's mutex, because either may post. That is
// why several functions declare a holder for what they drop before they take the lock.
#include "platform/threads/message_queue.h"

#include <algorithm>
#include <utility>

#include "platform/threads/clock.h"
#include "platform/threads/thread.h"

namespace pimora::platform {
namespace {

// The largest int32_t, so that a timer just started still counts as lying in the future in
// TicksUntil().
constexpr uint32_t kLongestInterval = 0x7FFFFFFF;
constexpr size_t kMessagesBetweenLooks = 32;

bool Matches(const Message& message, const MessageFilter& filter) {
  return (!filter.target || message.target == filter.target) && message.kind >= filter.first &&
         message.kind <= filter.last;
}

auto Find(std::deque<Message>& list, const MessageFilter& filter) {
  return std::find_if(list.begin(), list.end(),
                      [&](const Message& message) { return Matches(message, filter); });
}

std::optional<Message> TakeFirst(std::deque<Message>& list, const MessageFilter& filter) {
  const auto found = Find(list, filter);
  if (found == list.end()) return std::nullopt;
  // The exchange leaves an empty task for erase() to deal with, so no closure is destroyed under
  // the caller's lock.
  Message message = std::exchange(*found, {});
  list.erase(found);
  return message;
}

// Moves the elements that satisfy `predicate` to the end of `removed`.
template <typename List, typename Predicate>
void Extract(List& list, List& removed, Predicate predicate) {
  // A single pass keeps the order within both groups.
  List kept;
  for (auto& element : list) (predicate(element) ? removed : kept).push_back(std::move(element));
  list.swap(kept);
}

// The signed difference survives the wrap of the clock: a moment of 5 seen from 0xFFFFFFFB is 10
// ticks ahead. It holds for distances below 2^31.
int32_t TicksUntil(uint32_t moment, uint32_t now) { return static_cast<int32_t>(moment - now); }

}  // namespace

// Shared by the sender and the serving thread, because a sender whose time ran out may leave while
// the task still runs. If `finished` is set and `ran` is false, the call was dropped.
struct MessageQueue::SentCall {
  Task task;
  MessageTarget target = nullptr;
  bool ran = false;  // Published by `finished`.
  Event finished;
};

MessageQueue::MessageQueue() : thread_id_(CurrentThreadId()) {}

const std::shared_ptr<MessageQueue>& MessageQueue::Current() {
  // The pointer has no destructor, so code that runs after the closer (a static object's
  // destructor, on the main thread) can still ask, and gets a fresh queue.
  thread_local std::shared_ptr<MessageQueue>* current = nullptr;
  // Closes the queue at thread end explicitly, since other holders of the shared pointer can keep
  // the object itself alive.
  struct Closer {
    ~Closer() {
      (*current)->Close();
      delete std::exchange(current, nullptr);
    }
  };
  if (!current) {
    current = new std::shared_ptr<MessageQueue>(new MessageQueue);
    // Comes after `current` is set, because its destructor dereferences that pointer.
    thread_local const Closer closer;
  }
  return *current;
}

bool MessageQueue::IsCurrent() const { return thread_id_ == CurrentThreadId(); }

// `message` is a parameter and so outlives the lock. Whatever it holds at the end, be it a refused
// message or one swapped out of the list, is destroyed after the mutex is released.
bool MessageQueue::Append(std::deque<Message>& list, Message message) {
  message.time = TickCount();
  const std::scoped_lock lock(mutex_);
  if (closed_) return false;

  auto replaced = list.end();
  if (message.kind == MessageKind::kPaint) {
    // The new request takes over the old one's place, so a target that keeps asking does not lose
    // its turn.
    replaced = std::find_if(list.begin(), list.end(),
                            [&](const Message& other) { return other.target == message.target; });
  } else if (message.kind == MessageKind::kInput && message.id != 0 && !list.empty() &&
             list.back().id == message.id && list.back().target == message.target) {
    // Only the newest input is merged, which preserves order: with the same target, keys 7, 7
    // leave one message, but 7, 8, 7 leave three.
    replaced = list.end() - 1;
  }
  if (replaced != list.end()) {
    std::swap(*replaced, message);
  } else {
    list.push_back(std::move(message));
  }
  WakeWaiters();
  return true;
}

bool MessageQueue::Post(Task task, MessageTarget target) {
  return Append(posted_, {.target = target, .task = std::move(task)});
}

bool MessageQueue::PostNumbered(uint32_t id, intptr_t parameter) {
  return Append(posted_, {.id = id, .parameter = parameter});
}

bool MessageQueue::PostQuit(int exit_code) {
  const std::scoped_lock lock(mutex_);
  if (closed_) return false;
  // There is one slot, so a second quit before the first is taken replaces its exit code.
  quit_ = Message{.kind = MessageKind::kQuit, .parameter = exit_code, .time = TickCount()};
  WakeWaiters();
  return true;
}

bool MessageQueue::PostInput(Task task, MessageTarget target, uint32_t merge_key) {
  return Append(
      input_,
      {.kind = MessageKind::kInput, .target = target, .id = merge_key, .task = std::move(task)});
}

bool MessageQueue::RequestPaint(MessageTarget target, Task task) {
  return Append(paints_, {.kind = MessageKind::kPaint, .target = target, .task = std::move(task)});
}

void MessageQueue::CancelPaint(MessageTarget target) {
  std::deque<Message> dropped;
  const std::scoped_lock lock(mutex_);
  Extract(paints_, dropped, [&](const Message& message) { return message.target == target; });
}

bool MessageQueue::Send(Task task, uint32_t timeout, MessageTarget target) {
  // The direct call looks at neither `timeout` nor `closed_`.
  if (IsCurrent()) {
    task();
    return true;
  }
  const auto call = std::make_shared<SentCall>();
  call->task = std::move(task);
  call->target = target;
  {
    const std::scoped_lock lock(mutex_);
    // Checked under the same lock as the push. Close() sets the flag before it drops anything, so
    // a call is either refused here or found and released there, and no sender is left waiting on
    // a closed queue.
    if (closed_) return false;
    sent_.push_back(call);
    WakeWaiters();
  }
  Waitable* const finished[] = {&call->finished};
  // The wait is on the sender's own queue, so two threads that send to each other can both
  // proceed.
  if (Current()->WaitServingSentCalls(finished, timeout)) return call->ran;

  const std::scoped_lock lock(mutex_);
  // Withdraws a call that has not started; one already popped is no longer in the list. `call`
  // still owns the object, so the task is not destroyed under the lock.
  std::erase(sent_, call);
  return false;
}

void MessageQueue::SetTimer(MessageTarget target, uint32_t id, uint32_t interval, Task task) {
  // With an interval of 0 the timer would be due again as soon as it was taken.
  interval = std::clamp(interval, 1u, kLongestInterval);
  Timer timer{{.kind = MessageKind::kTimer, .target = target, .id = id, .task = std::move(task)},
              interval,
              TickCount() + interval};
  const std::scoped_lock lock(mutex_);
  if (closed_) return;
  const auto running = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& other) {
    return other.message.target == target && other.message.id == id;
  });
  if (running != timers_.end()) {
    std::swap(*running, timer);
  } else {
    timers_.push_back(std::move(timer));
  }
  WakeWaiters();
}

bool MessageQueue::KillTimer(MessageTarget target, uint32_t id) {
  std::vector<Timer> dropped;
  const std::scoped_lock lock(mutex_);
  Extract(timers_, dropped, [&](const Timer& timer) {
    return timer.message.target == target && timer.message.id == id;
  });
  return !dropped.empty();
}

// Empties every list of the matching work under one lock, but leaves a pending quit alone.
template <typename Predicate>
void MessageQueue::DropTargets(Predicate is_dropped) {
  std::deque<std::shared_ptr<SentCall>> calls;
  std::deque<Message> messages;
  std::vector<Timer> timers;
  {
    const std::scoped_lock lock(mutex_);
    Extract(sent_, calls, [&](const auto& call) { return is_dropped(call->target); });
    for (std::deque<Message>* list : {&posted_, &input_, &paints_}) {
      Extract(*list, messages, [&](const Message& message) { return is_dropped(message.target); });
    }
    Extract(timers_, timers, [&](const Timer& timer) { return is_dropped(timer.message.target); });
  }
  // `ran` is still false, so each released Send() returns false instead of waiting for its
  // time-out.
  for (const auto& call : calls) call->finished.Set();
}

void MessageQueue::RemoveTarget(MessageTarget target) {
  DropTargets([target](MessageTarget other) { return other == target; });
}

void MessageQueue::Close() {
  {
    const std::scoped_lock lock(mutex_);
    // Set before the drop, so that nothing can be queued behind it. The lock ends first because
    // DropTargets() takes the mutex itself.
    closed_ = true;
  }
  DropTargets([](MessageTarget) { return true; });
}

void MessageQueue::ServeSentCalls() {
  // Only those already waiting, so that a busy sender cannot starve the other messages.
  std::unique_lock lock(mutex_);
  // The list is checked again each time, since calls can be withdrawn, or served by a nested wait,
  // while the lock is open.
  for (size_t count = sent_.size(); count > 0 && !sent_.empty(); --count) {
    const std::shared_ptr<SentCall> call = std::move(sent_.front());
    sent_.pop_front();
    lock.unlock();
    // The closure is moved into a temporary that dies at the end of this statement, so what it
    // captured is released on this thread before the sender resumes.
    std::exchange(call->task, nullptr)();
    call->ran = true;
    call->finished.Set();
    lock.lock();
  }
}

// Needs the mutex held. The result points into `timers_` and is good only until that list changes.
MessageQueue::Timer* MessageQueue::EarliestTimer(const MessageFilter& filter, uint32_t now) {
  Timer* earliest = nullptr;
  for (Timer& timer : timers_) {
    if (!Matches(timer.message, filter)) continue;
    // Further off than a whole period means that the clock was replaced.
    if (TicksUntil(timer.due, now) > static_cast<int32_t>(timer.interval)) {
      // With an interval of 100 and `due` at 5100, a clock reset to 0 would keep the timer silent
      // for 5100 ticks; it becomes due at 100 instead.
      timer.due = now + timer.interval;
    }
    if (!earliest || TicksUntil(timer.due, now) < TicksUntil(earliest->due, now)) earliest = &timer;
  }
  return earliest;
}

bool MessageQueue::HasLocked(const Interest& interest) {
  if (!interest.messages) return false;
  // The filter is not consulted for a quit, only the caller's `quit` flag.
  if (interest.quit && quit_) return true;
  for (std::deque<Message>* list : {&posted_, &input_, &paints_}) {
    if (Find(*list, interest.filter) != list->end()) return true;
  }
  const uint32_t now = TickCount();
  const Timer* timer = EarliestTimer(interest.filter, now);
  return timer && TicksUntil(timer->due, now) <= 0;
}

// The order of the steps below is the order of delivery, so a change here must be matched in the
// other lists' promises to callers. Sent calls run before the lock is taken.
std::optional<Message> MessageQueue::TakeNext(const Interest& interest) {
  ServeSentCalls();
  const std::scoped_lock lock(mutex_);
  if (auto message = TakeFirst(posted_, interest.filter)) return message;
  // Reached only when no posted message passes the filter, so a quit does not overtake matching
  // work posted before it.
  if (interest.quit && quit_) return std::exchange(quit_, std::nullopt);
  if (auto message = TakeFirst(input_, interest.filter)) return message;
  if (auto message = TakeFirst(paints_, interest.filter)) return message;

  const uint32_t now = TickCount();
  Timer* timer = EarliestTimer(interest.filter, now);
  if (!timer || TicksUntil(timer->due, now) > 0) return std::nullopt;
  // A slightly late tick keeps the rhythm; after a stall the timer starts afresh.
  const bool stalled = now - timer->due >= timer->interval;
  // With an interval of 100 and `due` at 1000, a look at 1030 sets 1100, while one at 1250 counts
  // as stalled and sets 1350.
  timer->due = (stalled ? now : timer->due) + timer->interval;
  timer->message.time = now;
  // A copy, because the timer stays to repeat. Its task can therefore kill or restart the same
  // timer while it runs.
  return timer->message;
}

bool MessageQueue::HasMessage(const MessageFilter& filter) {
  ServeSentCalls();
  const std::scoped_lock lock(mutex_);
  return HasLocked({.filter = filter});
}

std::optional<Message> MessageQueue::Take(const MessageFilter& filter) {
  return TakeNext({.filter = filter});
}

Message MessageQueue::Get(const MessageFilter& filter) {
  for (;;) {
    if (auto message = Take(filter)) return std::move(*message);
    // The wait can also end for a sent call, which Take() runs without returning a message, hence
    // the loop.
    WaitForAnyOrMessage({}, kInfinite, filter);
  }
}

size_t MessageQueue::DispatchPending(size_t limit, const MessageFilter& filter) {
  size_t count = 0;
  for (; count < limit; ++count) {
    // `limit` bounds the loop even when the tasks keep posting more.
    const std::optional<Message> message = TakeNext({.filter = filter, .quit = false});
    if (!message) break;
    message->Dispatch();
  }
  return count;
}

int MessageQueue::RunUntilQuit() {
  for (;;) {
    const Message message = Get();
    if (message.IsQuit()) return static_cast<int>(message.parameter);
    message.Dispatch();
  }
}

// Takes nothing out, so the queue stays ready until its thread serves it. Sent calls count
// whatever the interest.
bool MessageQueue::TryAcquire() { return !sent_.empty() || HasLocked(wait_interest_); }

// A timer coming due wakes nobody, so this tells the wait how soon to look again.
uint32_t MessageQueue::RecheckInterval() {
  const uint32_t now = TickCount();
  const Timer* timer = EarliestTimer(wait_interest_.filter, now);
  if (!timer || !wait_interest_.messages) return kInfinite;
  if (ManualClock::IsInstalled()) return 1;  // It may be stepped at any moment.
  // An overdue timer gives a negative distance, which without the max would turn into a huge
  // unsigned wait.
  return static_cast<uint32_t>(std::max(TicksUntil(timer->due, now), 0));
}

std::optional<size_t> MessageQueue::WaitWith(std::span<Waitable* const> objects, uint32_t timeout,
                                             const Interest& interest) {
  std::vector<Waitable*> all(objects.begin(), objects.end());
  // Last in the list, so the caller's indexes stay valid and `objects.size()` stands for the
  // queue.
  all.push_back(this);
  wait_interest_ = interest;
  const std::optional<size_t> ready = WaitForAny(all, timeout);
  // Back to the default, so that a plain WaitForAny() on the queue reacts to every message and to
  // a quit.
  wait_interest_ = {};
  return ready;
}

std::optional<size_t> MessageQueue::WaitForAnyOrMessage(std::span<Waitable* const> objects,
                                                        uint32_t timeout,
                                                        const MessageFilter& filter) {
  return WaitWith(objects, timeout, {.filter = filter});
}

std::optional<size_t> MessageQueue::WaitDispatching(std::span<Waitable* const> objects,
                                                    uint32_t timeout) {
  const Deadline deadline(timeout);
  do {
    // A quit must not make the queue ready here: DispatchPending() leaves it queued, and the loop
    // would spin. An object that is ready and a time-out both return at once.
    const auto ready = WaitWith(objects, deadline.Remaining(), {.quit = false});
    if (ready != objects.size()) return ready;
    // Works in batches, so the objects are looked at again even while messages keep coming.
    DispatchPending(kMessagesBetweenLooks);
  } while (!deadline.Expired());
  // A last look without blocking, since a task just dispatched may have made an object ready as
  // the time ran out.
  return WaitForAny(objects, 0);
}

std::optional<size_t> MessageQueue::WaitServingSentCalls(std::span<Waitable* const> objects,
                                                         uint32_t timeout) {
  const Deadline deadline(timeout);
  do {
    // Other messages are not taken in this loop, so letting them end the wait would make it spin.
    const auto ready = WaitWith(objects, deadline.Remaining(), {.messages = false});
    if (ready != objects.size()) return ready;
    ServeSentCalls();
  } while (!deadline.Expired());
  return WaitForAny(objects, 0);
}

}  // namespace pimora::platform
