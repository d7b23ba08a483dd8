#include "sprite/core/tree_lock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace pimora {
namespace {

// Never destroyed, because threads may outlive the statics.
platform::RecursiveLock& TreeMutex() {
  static auto* const mutex = new platform::RecursiveLock;
  return *mutex;
}

// Who may go on to wait for the mutex through a window's Lock. Two things hold such a thread back:
// - Levels lent by a thread that a pause parked. It keeps them counted, and its script is inside
//   a locked section, which no other script may enter until the thread has the mutex again.
// - A thread that gave the mutex up while others were waiting for it. The first of those gets it
//   next, rather than a thread that locks again at once and would otherwise keep it for ever.
// The engine's own scoped levels pass, since they last only for a method.
class Admission {
 public:
  // False when it is not let through in time. Else the thread is queued.
  std::optional<uint64_t> Enter(const platform::Deadline& deadline) {
    std::unique_lock lock(mutex_);
    const auto open = [this] { return lent_ == 0 && hand_to_ == 0; };
    if (deadline.Remaining() == platform::kInfinite) {
      changed_.wait(lock, open);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(deadline.Remaining()), open)) {
      return std::nullopt;
    }
    return QueueLocked();
  }
  // Whether the thread may keep the mutex: one that waited for it since before a pause may get
  // it only because a parked thread lent it.
  bool Leave(uint64_t ticket, bool taken) {
    const std::scoped_lock lock(mutex_);
    DequeueLocked(ticket, taken);
    return taken && lent_ == 0;
  }
  // For a wait that nothing holds back.
  uint64_t Queue() {
    const std::scoped_lock lock(mutex_);
    return QueueLocked();
  }
  void Dequeue(uint64_t ticket, bool taken) {
    const std::scoped_lock lock(mutex_);
    DequeueLocked(ticket, taken);
  }
  // Before the mutex is given up.
  void HandOver() {
    const std::scoped_lock lock(mutex_);
    if (waiting_ > 0) hand_to_ = next_ticket_ - 1;
  }
  void Lend() {
    const std::scoped_lock lock(mutex_);
    ++lent_;
  }
  void Repay() {
    const std::scoped_lock lock(mutex_);
    --lent_;
    changed_.notify_all();
  }

 private:
  uint64_t QueueLocked() {
    ++waiting_;
    return next_ticket_++;
  }
  void DequeueLocked(uint64_t ticket, bool taken) {
    --waiting_;
    if ((taken && ticket <= hand_to_) || waiting_ == 0) hand_to_ = 0;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t lent_ = 0;     // Threads whose lent levels are not back yet.
  uint32_t waiting_ = 0;  // Threads queued for the mutex.
  uint64_t next_ticket_ = 1;
  // While not 0, the mutex goes to a thread that was queued with this ticket or an earlier one.
  uint64_t hand_to_ = 0;
};

Admission& TheAdmission() {
  static auto* const admission = new Admission;
  return *admission;
}

// However many levels a thread counts, it takes the mutex once.
class Holder {
 public:
  ~Holder() {
    LetGo();
    Forget();
  }

  bool Take(uint32_t milliseconds = platform::kInfinite) {
    if (!has_mutex_ && !(has_mutex_ = TreeMutex().Lock(0))) {
      const uint64_t ticket = TheAdmission().Queue();
      has_mutex_ = TreeMutex().Lock(milliseconds);
      TheAdmission().Dequeue(ticket, has_mutex_);
    }
    if (has_mutex_) Forget();
    return has_mutex_;
  }
  // For a window's Lock.
  bool TakeInTurn(uint32_t milliseconds) {
    if (has_mutex_) return true;
    const platform::Deadline deadline(milliseconds);
    while (const std::optional<uint64_t> ticket = TheAdmission().Enter(deadline)) {
      has_mutex_ = TreeMutex().Lock(deadline.Remaining());
      if (TheAdmission().Leave(*ticket, has_mutex_)) return true;
      if (!has_mutex_) return false;
      LetGo();
    }
    return false;
  }
  // Lets go of the mutex while the window levels stay counted, and keeps other scripts out of them.
  void Lend() {
    if (!has_mutex_ || levels.scoped > 0 || levels.windows.empty()) return;
    if (!std::exchange(lent_, true)) TheAdmission().Lend();
    LetGo();
  }
  // The lent levels will not be taken back as such.
  void Forget() {
    if (std::exchange(lent_, false)) TheAdmission().Repay();
  }
  void LetGo() {
    if (std::exchange(has_mutex_, false)) TreeMutex().Unlock();
  }
  void LetGoIfUnused() {
    if (levels.IsEmpty()) LetGo();
  }
  bool HasMutex() const { return has_mutex_; }

  auto Find(const bool* key) {
    return std::find_if(levels.windows.begin(), levels.windows.end(),
                        [key](const TreeLockLevels::Window& window) { return window.key == key; });
  }

  TreeLockLevels levels;

 private:
  bool has_mutex_ = false;
  bool lent_ = false;
};

thread_local Holder holder;

}  // namespace

ScopedTreeLock::ScopedTreeLock() {
  holder.Take();
  ++holder.levels.scoped;
}

void ScopedTreeLock::Release() {
  if (!std::exchange(held_, false)) return;
  --holder.levels.scoped;
  holder.LetGoIfUnused();
}

WindowLock::~WindowLock() {
  while (Unlock().Succeeded()) continue;
}

ZAMError WindowLock::Lock(uint32_t milliseconds) {
  if (!holder.TakeInTurn(milliseconds)) return zamErrTimeout;
  if (const auto window = holder.Find(identity_.get()); window != holder.levels.windows.end()) {
    ++window->levels;
  } else {
    holder.levels.windows.push_back({identity_.get(), identity_, 1});
  }
  return zamErrSuccess;
}

ZAMError WindowLock::Unlock() {
  const auto window = holder.Find(identity_.get());
  if (window == holder.levels.windows.end()) return zamErrGeneral;
  if (--window->levels == 0) holder.levels.windows.erase(window);
  if (holder.levels.IsEmpty() && holder.HasMutex()) TheAdmission().HandOver();
  holder.LetGoIfUnused();
  return zamErrSuccess;
}

uint32_t WindowLock::Levels() const {
  const auto window = holder.Find(identity_.get());
  return window != holder.levels.windows.end() ? window->levels : 0;
}

ScopedTreeUnlock::ScopedTreeUnlock() : set_aside_(std::exchange(holder.levels, {})) {
  holder.LetGo();
}

ScopedTreeUnlock::~ScopedTreeUnlock() {
  if (set_aside_.IsEmpty()) return;
  holder.Take();
  holder.levels.scoped += set_aside_.scoped;
  for (TreeLockLevels::Window& window : set_aside_.windows) {
    if (window.identity.expired()) continue;
    if (const auto again = holder.Find(window.key); again != holder.levels.windows.end()) {
      again->levels += window.levels;
    } else {
      holder.levels.windows.push_back(std::move(window));
    }
  }
  holder.LetGoIfUnused();
}

bool IsTreeLockedByThisThread() { return holder.HasMutex(); }

void SuspendTreeLock() { holder.LetGo(); }

void ResumeTreeLock() { ResumeTreeLock(platform::kInfinite); }

void SuspendWindowLevels() { holder.Lend(); }

bool ResumeTreeLock(uint32_t milliseconds) {
  if (!holder.levels.IsEmpty()) return holder.Take(milliseconds);
  holder.Forget();
  return true;
}

void ForgetWindowLevels() { holder.Forget(); }

}  // namespace pimora
