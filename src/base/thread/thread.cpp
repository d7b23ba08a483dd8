/*
 * Runs a procedure or a message loop on a new thread and lets others wait for its end.
 * BeginThread() and the new thread meet through two events: the first says that the handle is
 * stored, the second that OnBeginThread() is done. The handle then points at the thread's end
 * event, on which both kinds of wait rest.
 */
#include "base/thread/thread.h"

#include <utility>

namespace pimora {
namespace {

// Limits how many messages are dispatched before the thread's end and the deadline are looked at
// again, so that a steady stream of messages cannot hide either.
constexpr int kMessagesBetweenLooks = 32;

}  // namespace

uint32_t zamGetProcessorCount() { return platform::ProcessorCount(); }

ZAMError ZAMThread::BeginThread(Procedure procedure, size_t stack_size) {
  if (IsOpen()) return zamErrGeneral;

  // The body holds back until this object knows its thread, so that it may ask for its own id.
  platform::Event handle_stored;
  platform::Event ready;
  auto body = [this, &handle_stored, &ready, procedure = std::move(procedure)] {
    handle_stored.Wait();
    OnBeginThread();
    ready.Set();
    const uint32_t exit_code = procedure ? procedure() : Run();
    OnEndThread();
    return exit_code;
  };
  thread_ = platform::Thread::Start(std::move(body), stack_size);
  if (!thread_) return zamErrGeneral;
  handle_ = Handle(thread_, &thread_->ended());
  handle_stored.Set();
  // The body refers to both events on this stack, so returning before `ready` is set would leave
  // it with dangling references.
  ready.Wait();
  return zamErrSuccess;
}

void ZAMThread::Close() {
  thread_.reset();
  ZAMSyncObject::Close();
}

uint32_t ZAMThread::Run() {
  platform::MessageQueue& queue = *platform::MessageQueue::Current();
  for (;;) {
    const platform::Message message = queue.Get();
    if (message.IsQuit()) return 0;
    DispatchThreadMessage(message);
  }
}

// A thread that has no exit code yet gives 0, just like one that returned 0.
uint32_t ZAMThread::GetExitCode() const { return thread_ ? thread_->ExitCode().value_or(0) : 0; }

std::shared_ptr<platform::MessageQueue> ZAMThread::GetMessageQueue() const {
  return thread_ ? thread_->queue() : nullptr;
}

ZAMError ZAMThread::WaitForExit(uint32_t milliseconds, uint32_t* exit_code) const {
  // On a timeout this returns early and leaves `*exit_code` as it was.
  RETURN_IF_ERROR(Wait(milliseconds));
  if (exit_code) *exit_code = GetExitCode();
  return zamErrSuccess;
}

ZAMError ZAMThread::WaitPumpingMessages(uint32_t milliseconds,
                                        const platform::MessageFilter& filter) const {
  const Handle handle = handle_;  // A dispatched message may close this object.
  if (!handle) return zamErrGeneral;
  platform::Waitable* const ended[] = {handle.get()};
  platform::MessageQueue& queue = *platform::MessageQueue::Current();

  const platform::Deadline deadline(milliseconds);
  do {
    // 0 is the thread's index in `ended`. After a message or a timeout the queue is drained below,
    // so even a wait of 0 milliseconds dispatches what is pending, up to the limit.
    if (queue.WaitForAnyOrMessage(ended, deadline.Remaining(), filter) == 0) return zamErrSuccess;
    for (int count = 0; count < kMessagesBetweenLooks; ++count) {
      const std::optional<platform::Message> message = queue.Take(filter);
      if (!message) break;
      // The quit has already left the queue, so this result is the caller's only sign of it.
      if (message->IsQuit()) return zamErrAborted;
      message->Dispatch();
    }
  } while (!deadline.Expired());
  return zamErrTimeout;
}

}  // namespace pimora
