#include "sprite/core/tree_lock.h"

#include <algorithm>
#include <utility>

namespace pimora {
namespace {

// Never destroyed, because threads may outlive the statics.
platform::RecursiveLock& TreeMutex() {
  static auto* const mutex = new platform::RecursiveLock;
  return *mutex;
}

// However many levels a thread counts, it takes the mutex once.
class Holder {
 public:
  ~Holder() { LetGo(); }

  bool Take(uint32_t milliseconds = platform::kInfinite) {
    if (!has_mutex_) has_mutex_ = TreeMutex().Lock(milliseconds);
    return has_mutex_;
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
  if (!holder.Take(milliseconds)) return zamErrTimeout;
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

void SuspendWindowLevels() {
  if (holder.levels.scoped == 0) holder.LetGo();
}

bool ResumeTreeLock(uint32_t milliseconds) {
  return holder.levels.IsEmpty() || holder.Take(milliseconds);
}

}  // namespace pimora
