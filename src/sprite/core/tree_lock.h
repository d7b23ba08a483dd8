// One lock guards every sprite tree in the process. Sprites move between windows and share images,
// so a lock for each window could not say who may touch what.
//
// A thread may take the lock any number of times. Levels are counted for each thread, and apart for
// each WindowLock they were taken through, so that a script which unlocks a window "until it fails"
// gives back only what it took there. A thread that ends gives back everything.
//
// A WindowLock is taken in turn: when a thread gives the lock up while others wait through one,
// one of those gets it before that thread can take it again.
//
// Lock order: the tree lock comes first. Never wait for a window's thread while holding it; put a
// ScopedTreeUnlock around the wait.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"
#include "platform/threads/wait.h"

namespace pimora {

// One level for the length of a scope. It needs no window, and is cheap when already held.
class ScopedTreeLock {
 public:
  ScopedTreeLock();
  ~ScopedTreeLock() { Release(); }
  ScopedTreeLock(const ScopedTreeLock&) = delete;
  ScopedTreeLock& operator=(const ScopedTreeLock&) = delete;

  // Gives the level back before the scope ends.
  void Release();

 private:
  bool held_ = true;
};

// The tree lock as one window offers it. Destroying it gives back the calling thread's levels.
class WindowLock {
 public:
  WindowLock() = default;
  ~WindowLock();
  WindowLock(const WindowLock&) = delete;
  WindowLock& operator=(const WindowLock&) = delete;

  // zamErrTimeout, with nothing counted, when another thread keeps the lock for that long.
  ZAMError Lock(uint32_t milliseconds = platform::kInfinite);
  // zamErrGeneral when the calling thread has no level here.
  ZAMError Unlock();
  // Of the calling thread.
  uint32_t Levels() const;

 private:
  const std::shared_ptr<const bool> identity_ = std::make_shared<const bool>();
};

// What one thread holds.
struct TreeLockLevels {
  struct Window {
    const bool* key;
    std::weak_ptr<const bool> identity;
    uint32_t levels;
  };

  bool IsEmpty() const { return scoped == 0 && windows.empty(); }

  uint32_t scoped = 0;
  std::vector<Window> windows;
};

// Sets aside all levels of the calling thread, if it has any, and takes them again at the end of
// the scope, except those of windows that are gone by then. In between the thread locks and unlocks
// as one that holds nothing.
class ScopedTreeUnlock {
 public:
  ScopedTreeUnlock();
  ~ScopedTreeUnlock();
  ScopedTreeUnlock(const ScopedTreeUnlock&) = delete;
  ScopedTreeUnlock& operator=(const ScopedTreeUnlock&) = delete;

 private:
  TreeLockLevels set_aside_;
};

bool IsTreeLockedByThisThread();

// Lets other threads in while the levels stay counted, until ResumeTreeLock() or the next locking.
void SuspendTreeLock();
void ResumeTreeLock();

// For a script thread that a pause parks between two instructions: SuspendTreeLock(), if all that
// it holds are levels of windows, which a script keeps across instructions. Levels of a scope
// belong to a method still under way, whose tree may be half changed. The levels are lent, not
// given up: until the thread takes the lock again (or ForgetWindowLevels()), a WindowLock of any
// other thread waits, whereas a ScopedTreeLock, such as the pause's own or a paint's, gets in.
void SuspendWindowLevels();
// ResumeTreeLock(), but false when another thread keeps the lock for that long.
bool ResumeTreeLock(uint32_t milliseconds);
// For a parked thread that ends instead: others need not wait for what it lent.
void ForgetWindowLevels();

}  // namespace pimora
