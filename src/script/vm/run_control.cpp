#include "script/vm/run_control.h"

#include <chrono>

#include "platform/threads/wait.h"

namespace pimora {
namespace {

// How long a loop that a pause let go tries to take back what it set aside before it looks at its
// state again: a pause may have come meanwhile, whose thread needs what this one waits for.
constexpr uint32_t kTakeBackInterval = 5;

ParkedLoopHooks parked_loop_hooks;

}  // namespace

void SetParkedLoopHooks(ParkedLoopHooks hooks) { parked_loop_hooks = hooks; }

template <typename Condition>
bool RunControl::WaitFor(uint32_t milliseconds, Condition condition) {
  std::unique_lock lock(mutex_);
  if (milliseconds != platform::kInfinite) {
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), condition);
  }
  changed_.wait(lock, condition);
  return true;
}

RunState RunControl::Exchange(RunState state) {
  const std::scoped_lock lock(mutex_);
  changed_.notify_all();
  return state_.exchange(state);
}

bool RunControl::Change(RunState from, RunState to) {
  const std::scoped_lock lock(mutex_);
  changed_.notify_all();
  return state_.compare_exchange_strong(from, to);
}

bool RunControl::WaitStopped(uint32_t milliseconds) {
  return WaitFor(milliseconds, [this] { return loop_stopped_; });
}

bool RunControl::WaitWhileRunning(uint32_t milliseconds) {
  return WaitFor(milliseconds, [this] { return State() != RunState::kRunning; });
}

void RunControl::WaitWhilePaused() {
  const ParkedLoopHooks hooks = parked_loop_hooks;
  std::unique_lock lock(mutex_);
  bool set_aside = false;
  for (;;) {
    if (State() == RunState::kPaused) {
      loop_stopped_ = true;
      changed_.notify_all();
      if (!set_aside && hooks.set_aside) hooks.set_aside();
      set_aside = true;
      changed_.wait(lock, [this] { return State() != RunState::kPaused; });
      continue;
    }
    // A loop that ends runs nothing more, and whatever it takes later takes the lock anew.
    if (set_aside && State() == RunState::kStopped && hooks.forget) hooks.forget();
    if (!set_aside || !hooks.take_back || State() == RunState::kStopped) break;
    lock.unlock();
    const bool taken = hooks.take_back(kTakeBackInterval);
    lock.lock();
    if (!taken) continue;
    if (State() != RunState::kPaused) break;
    hooks.set_aside();
  }
  loop_stopped_ = false;
}

void RunControl::EndLoop() {
  const std::scoped_lock lock(mutex_);
  state_ = RunState::kStopped;
  loop_stopped_ = true;
  changed_.notify_all();
}

}  // namespace pimora
