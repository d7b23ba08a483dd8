// How other threads pause, interrupt and wait for a context, and how it drives its own threads.
#include <algorithm>

#include "platform/process/fault.h"
#include "platform/threads/clock.h"
#include "script/object/runtime/vendral_script.h"
#include "script/vm/context.h"
#include "script/vm/script_thread.h"

namespace pimora {

ZAMError RTMContext::WaitStopped(uint32_t milliseconds) {
  return control_.WaitStopped(milliseconds) ? zamErrSuccess : zamErrTimeout;
}

ZAMError RTMContext::Lock(uint32_t milliseconds) {
  return suspend_lock_.Lock(milliseconds) ? zamErrSuccess : zamErrTimeout;
}

ZAMError RTMContext::Unlock() { return SuccessIf(suspend_lock_.Unlock()); }

ZAMError RTMContext::Suspend(uint32_t milliseconds) {
  if (GetState() == RunState::kStopped) return zamErrGeneral;
  RETURN_IF_ERROR(Lock(milliseconds));

  const bool was_running = ChangeState(RunState::kRunning, RunState::kPaused);
  if (control_.WaitStopped(milliseconds)) {
    ++suspend_count_;
    return zamErrSuccess;
  }
  if (was_running) ChangeState(RunState::kPaused, RunState::kRunning);
  suspend_lock_.Unlock();
  return zamErrTimeout;
}

ZAMError RTMContext::RequestSuspend(uint32_t milliseconds) {
  if (GetState() == RunState::kStopped) return zamErrGeneral;
  RETURN_IF_ERROR(Lock(milliseconds));
  ChangeState(RunState::kRunning, RunState::kPaused);
  ++suspend_count_;
  return zamErrSuccess;
}

// A resume that matches no suspension of this thread succeeds and changes nothing. Taking one
// from the count would leave it below zero, and then no later resume would let the loop go, or
// would let go the suspension of another thread.
ZAMError RTMContext::Resume() {
  if (suspend_lock_.Depth() == 0 || suspend_count_ == 0) return zamErrSuccess;
  if (--suspend_count_ == 0) ChangeState(RunState::kPaused, RunState::kRunning);
  return Unlock();
}

ZAMError RTMContext::WaitForObject(platform::Waitable* object, uint32_t milliseconds,
                                   uint32_t flags) {
  platform::Waitable* interrupt = (flags & kWaitInterruptible) != 0 ? &interrupt_ : nullptr;
  if (!object && !interrupt) {
    platform::Sleep(milliseconds);
    return zamErrTimeout;
  }
  if (!object)
    return platform::WaitForAny({interrupt}, milliseconds) ? zamErrAborted : zamErrTimeout;
  const std::optional<size_t> ready = platform::WaitForAny({object, interrupt}, milliseconds);
  if (!ready) return zamErrTimeout;
  return *ready == 0 ? zamErrSuccess : zamErrAborted;
}

// A deadline left by a call that has not been made again since is another call's, and is
// replaced: the one being made again comes first after the pause.
uint32_t RTMContext::RepeatableWaitLimit(uint32_t milliseconds) {
  const uint64_t now = platform::RealMilliseconds();
  if (!wait_deadline_ || wait_deadline_->call_counter != program_counter_) {
    if (milliseconds == platform::kInfinite) {
      wait_deadline_.reset();
      return milliseconds;
    }
    wait_deadline_ = WaitDeadline{.at = now + milliseconds, .call_counter = program_counter_};
  }
  return static_cast<uint32_t>(wait_deadline_->at - std::min(now, wait_deadline_->at));
}

// ---- Script threads.

void RTMContext::AttachThread(const std::shared_ptr<ScriptThread>& thread) {
  threads_->Attach(thread, *this);
}

void RTMContext::DetachThread(ScriptThread& thread) { ScriptThreadList::Detach(thread); }

// Every thread of the list shares the values that a dump reads, whichever context started it.
// The caller, which may be one of them, is left running. All are asked before any is waited for,
// so that each has the whole time limit to pause, however long another takes. A thread pauses
// only once its current instruction is done, and that may start another, so the list is gone
// through until a pass finds no thread left to hold. Each thread is asked once; one that misses
// the time limit stays asked, and pauses whenever it can.
bool RTMContext::SuspendThreads(uint32_t milliseconds) {
  return SuspendThreads(platform::Deadline(milliseconds), false) == zamErrSuccess;
}

// With `unless_interrupted`, each wait is made in short looks, and the first look that finds this
// context interrupted gives up with zamErrAborted: the thread that stops this one may be waiting
// for it to end, and so would never pause for it. Otherwise zamErrTimeout tells that some thread
// was still running at the time limit.
ZAMError RTMContext::SuspendThreads(const platform::Deadline& deadline, bool unless_interrupted) {
  constexpr uint32_t kLookInterval = 5;
  std::vector<std::shared_ptr<ScriptThread>> asked;
  ZAMError result = zamErrSuccess;
  for (size_t waited = 0; AskNewThreadsToPause(asked);) {
    for (; waited < asked.size(); ++waited) {
      ScriptThread& thread = *asked[waited];
      const uint32_t look = unless_interrupted ? kLookInterval : deadline.Remaining();
      while (thread.WaitSuspended(std::min(look, deadline.Remaining())).Failed()) {
        if (unless_interrupted && interrupt_.IsSet()) return zamErrAborted;
        if (deadline.Expired()) {
          result = zamErrTimeout;
          break;
        }
      }
    }
  }
  return result;
}

bool RTMContext::AskNewThreadsToPause(std::vector<std::shared_ptr<ScriptThread>>& asked) {
  bool found = false;
  for (std::shared_ptr<ScriptThread>& thread : threads_->Snapshot()) {
    if (thread->IsCurrentThread() || !thread->IsRunning() || std::ranges::count(asked, thread)) {
      continue;
    }
    thread->RequestSuspend();
    asked.push_back(std::move(thread));
    found = true;
  }
  return found;
}

ZAMError RTMContext::BeginHoldingThreads() {
  RETURN_IF_ERROR(WaitForObject(&threads_->HoldingTurn(), platform::kInfinite, kWaitInterruptible));
  if (SuspendThreads(platform::Deadline(platform::kInfinite), true) == zamErrAborted) {
    EndHoldingThreads();
    return zamErrAborted;
  }
  RTMContext* home = GetCurrentScriptThread() ? threads_->GetHome() : nullptr;
  const ZAMError held = home && home != this ? HoldOtherLoop(*home) : zamErrGeneral;
  if (held == zamErrAborted) {
    EndHoldingThreads();
    return held;
  }
  if (held.Succeeded()) held_home_ = home;
  KeepThreadsAtRest();
  return zamErrSuccess;
}

void RTMContext::EndHoldingThreads() {
  EndKeepingThreads();
  if (RTMContext* home = std::exchange(held_home_, nullptr)) home->Resume().Ignore();
  ResumeThreads();
  threads_->HoldingTurn().Set();
}

// The main loop may be in a method that waits for what this thread's turn keeps from it, such as
// a turn of its own. So its wait is interrupted, to be made again, as a paused thread's is. And it
// may be waiting for this very thread to pause, for a save, so this gives up when it is asked to.
ZAMError RTMContext::HoldOtherLoop(RTMContext& loop) {
  constexpr uint32_t kLookInterval = 5;
  ZAMError asked;
  do {
    if (interrupt_.IsSet()) return zamErrAborted;
    asked = loop.RequestSuspend(kLookInterval);
    if (asked == zamErrGeneral) return asked;
  } while (asked.Failed());

  loop.SetInterrupt();
  while (loop.WaitStopped(kLookInterval).Failed()) {
    if (interrupt_.IsSet()) {
      loop.Resume().Ignore();
      loop.ResetInterrupt();
      return zamErrAborted;
    }
  }
  loop.ResetInterrupt();
  return zamErrSuccess;
}

// A thread that is kept waits for its end, and its end may be what another awaits: the one that
// drops its Thread, or a thread that it takes with it. So all are let go before one is waited for.
void RTMContext::KeepThreadsAtRest() {
  for (;;) {
    std::shared_ptr<ScriptThread> ending;
    for (std::shared_ptr<ScriptThread>& thread : threads_->Snapshot()) {
      if (thread->IsCurrentThread()) continue;
      if (!thread->KeepAtRest()) {
        ending = std::move(thread);
        break;
      }
      kept_threads_.push_back(std::move(thread));
    }
    if (!ending) return;
    EndKeepingThreads();
    ending->WaitSuspended(platform::kInfinite).Ignore();
  }
}

void RTMContext::EndKeepingThreads() {
  for (const auto& thread : std::exchange(kept_threads_, {})) thread->EndKeeping();
}

// The loop's lock is only tried: whoever holds it (a thread pausing the loop, or a plug-in that
// locked the context) may be the one that faulted, and a crash report waits for no one.
void RTMContext::RunWithThreadsHeldBriefly(uint32_t milliseconds, bool with_own_loop,
                                           void (*work)(void*), void* argument) {
  const platform::Deadline deadline(milliseconds);
  bool loop_held = false;
  platform::GuardedCall([&] {
    loop_held = with_own_loop && RequestSuspend(0).Succeeded();
    SuspendThreads(deadline.Remaining());
    if (loop_held) WaitStopped(deadline.Remaining()).Ignore();
  });
  platform::GuardedCall(work, argument);
  if (loop_held) Resume().Ignore();
  ResumeThreads();
}

void RTMContext::ResumeThreads() {
  for (const auto& thread : threads_->Snapshot()) {
    if (!thread->IsCurrentThread() && thread->IsRunning()) thread->Resume().Ignore();
  }
}

// All are told to stop before any is awaited, since one may be waiting for another.
void RTMContext::JoinThreads() {
  threads_->VisitAll([](ScriptThread& thread) { thread.WaitForExit(0).Ignore(); });
  threads_->VisitAll(
      [](ScriptThread& thread) { thread.WaitForExit(platform::kInfinite).Ignore(); });
}

}  // namespace pimora
