#include "script/vm/run_control.h"

#include <chrono>

#include "platform/threads/wait.h"

namespace pimora {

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

bool RunControl::WaitForStopRequest(uint32_t milliseconds) {
  return WaitFor(milliseconds, [this] { return State() == RunState::kStopped; });
}

void RunControl::WaitWhilePaused() {
  std::unique_lock lock(mutex_);
  if (State() == RunState::kPaused) {
    loop_stopped_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return State() != RunState::kPaused; });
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
