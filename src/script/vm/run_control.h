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

// What a loop that a pause has parked sets aside, and takes back before it runs on. The sprite
// layer puts here the tree lock of a window that the script has locked: a script keeps that from
// one instruction to the next, and the thread that paused it needs the lock for a save, a dump or a
// load. Set once, at start; without them a parked loop keeps what it holds.
struct ParkedLoopHooks {
  void (*set_aside)() = nullptr;
  // False when it could not be taken back in that time.
  bool (*take_back)(uint32_t milliseconds) = nullptr;
  // For a loop that ends while it has something set aside.
  void (*forget)() = nullptr;
};
void SetParkedLoopHooks(ParkedLoopHooks hooks);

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
  // Whether the state became other than kRunning in time.
  bool WaitWhileRunning(uint32_t milliseconds);

  // ---- For the loop.

  // Blocks while the state is kPaused, with what the hooks hold set aside. Also the first thing
  // that a loop does. While it takes those back the loop still counts as stopped, and a pause that
  // comes meanwhile parks it again at once.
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
