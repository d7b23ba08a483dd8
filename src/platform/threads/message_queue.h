// Every thread has a message queue, made on first use. Any thread may put work into it; only its
// own thread takes work out. Work is a closure, and is delivered in this order:
//
//   1. sent calls, whose senders are blocked (run inside Take() and friends, never handed out)
//   2. posted messages, oldest first, and after the last of them a pending quit
//   3. input, oldest first
//   4. paint requests, at most one for each target
//   5. timers that are due, which never pile up
//
// A message may name a target: any address, usually that of a window. The queue never follows it;
// it serves to filter, to merge, and to drop everything for an object that is going away.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/threads/wait.h"

namespace pimora::platform {

using Task = std::function<void()>;
using MessageTarget = const void*;

enum class MessageKind : uint8_t { kPosted, kQuit, kInput, kPaint, kTimer };

struct Message {
  MessageKind kind = MessageKind::kPosted;
  MessageTarget target = nullptr;
  uint32_t id = 0;         // A numbered message's number, a timer's id or an input's merge key.
  intptr_t parameter = 0;  // A numbered message's argument or the exit code of a quit.
  uint32_t time = 0;       // TickCount() when it was queued.
  Task task = nullptr;     // Empty in a numbered message and in a quit.

  bool IsQuit() const { return kind == MessageKind::kQuit; }
  void Dispatch() const {
    if (task) task();
  }
};

// Selects the messages of one target (null: all) and kinds. Sent calls and a quit always pass.
struct MessageFilter {
  MessageTarget target = nullptr;
  MessageKind first = MessageKind::kPosted;
  MessageKind last = MessageKind::kTimer;
};

class MessageQueue final : public Waitable {
 public:
  // The calling thread's queue. Others may keep it beyond the thread's end, when it turns closed.
  static const std::shared_ptr<MessageQueue>& Current();
  bool IsCurrent() const;

  // For any thread. Those with a result give false when the queue is closed.

  bool Post(Task task, MessageTarget target = nullptr);
  // A message without a closure, for a loop that looks at `id` itself.
  bool PostNumbered(uint32_t id, intptr_t parameter = 0);
  bool PostQuit(int exit_code = 0);
  // With a non-zero `merge_key`, replaces the newest input if that has the same key and target.
  bool PostInput(Task task, MessageTarget target, uint32_t merge_key = 0);
  // Replaces the target's pending request, if there is one.
  bool RequestPaint(MessageTarget target, Task task);
  void CancelPaint(MessageTarget target);

  // Runs `task` on the queue's thread and waits for it, serving calls sent to the caller meanwhile;
  // on the queue's own thread it is a direct call. False when the queue closed, the target was
  // removed or the time ran out. A call that has not started by then is withdrawn, but one that has
  // started runs on, so with a finite time-out `task` must own what it uses.
  bool Send(Task task, uint32_t timeout = kInfinite, MessageTarget target = nullptr);

  // Starts or restarts a repeating timer on TickCount(). Periods that were missed are skipped.
  void SetTimer(MessageTarget target, uint32_t id, uint32_t interval, Task task);
  bool KillTimer(MessageTarget target, uint32_t id);

  // Drops the target's sent calls, messages, paint request and timers.
  void RemoveTarget(MessageTarget target);

  // For the queue's own thread. Each of these first runs the sent calls that are waiting.

  void ServeSentCalls();
  bool HasMessage(const MessageFilter& filter = {});
  std::optional<Message> Take(const MessageFilter& filter = {});
  // Blocks until there is a message.
  Message Get(const MessageFilter& filter = {});
  // Dispatches up to `limit` messages without blocking and tells how many. A quit is passed
  // over and stays queued for the thread's main loop.
  size_t DispatchPending(size_t limit, const MessageFilter& filter = {});
  // Dispatches until a quit is taken, and gives its exit code.
  int RunUntilQuit();

  // The queue is itself a Waitable for its own thread, ready while a message or a sent call waits:
  // WaitForAny({&event, queue.get()}). This form does the same with a filter, and gives
  // `objects.size()` for the queue.
  std::optional<size_t> WaitForAnyOrMessage(std::span<Waitable* const> objects, uint32_t timeout,
                                            const MessageFilter& filter = {});
  // Like WaitForAny(), dispatching messages meanwhile. A quit stays queued and does not end it.
  std::optional<size_t> WaitDispatching(std::span<Waitable* const> objects, uint32_t timeout);
  // Like WaitForAny(), running only sent calls meanwhile.
  std::optional<size_t> WaitServingSentCalls(std::span<Waitable* const> objects, uint32_t timeout);

  // Refuses new work, drops what is queued and releases blocked senders. Happens at thread end.
  void Close();

 private:
  struct SentCall;
  struct Timer {
    Message message;
    uint32_t interval;
    uint32_t due;
  };
  // What a look at the queue is interested in, beside sent calls.
  struct Interest {
    MessageFilter filter = {};
    bool messages = true;
    bool quit = true;
  };

  MessageQueue();

  bool TryAcquire() override;
  uint32_t RecheckInterval() override;

  bool Append(std::deque<Message>& list, Message message);
  template <typename Predicate>
  void DropTargets(Predicate is_dropped);
  bool HasLocked(const Interest& interest);
  std::optional<Message> TakeNext(const Interest& interest);
  Timer* EarliestTimer(const MessageFilter& filter, uint32_t now);
  std::optional<size_t> WaitWith(std::span<Waitable* const> objects, uint32_t timeout,
                                 const Interest& interest);

  const uint32_t thread_id_;
  bool closed_ = false;
  std::deque<std::shared_ptr<SentCall>> sent_;
  std::deque<Message> posted_;
  std::optional<Message> quit_;
  std::deque<Message> input_;
  std::deque<Message> paints_;
  std::vector<Timer> timers_;
  Interest wait_interest_;  // Of the wait in progress; touched by the queue's thread only.
};

}  // namespace pimora::platform
