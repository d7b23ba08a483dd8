// The run state of a context, and the handshake by which other threads pause its loop.
//
// The loop reads the state with one relaxed load between instructions. Everything else takes a
// mutex, so a loop that has reported itself stopped runs nothing until the state changes again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pimora {

// Saves and plug-ins see these numbers.
enum class RunState : uint32_t { kStopped = 0, kRunning = 1, kPaused = 2 };

class RunControl {
 public:
  // ---- For any thread.

  RunState State() const { return state_.load(std::memory_order_relaxed); }
  // Returns the previous state.
  RunState Exchange(RunState state);
  // Changes nothing, and gives false, unless the state is `from`.
  bool Change(RunState from, RunState to);

  // Whether a loop was started and is now paused or has ended.
  bool WaitStopped(uint32_t milliseconds);
  // Whether the state became kStopped in time.
  bool WaitForStopRequest(uint32_t milliseconds);

  // ---- For the loop.

  // Blocks while the state is kPaused. Also the first thing that a loop does.
  void WaitWhilePaused();
  void EndLoop();

 private:
  template <typename Condition>
  bool WaitFor(uint32_t milliseconds, Condition condition);

  std::atomic<RunState> state_ = RunState::kStopped;  // Written under the mutex.
  bool loop_stopped_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace pimora
