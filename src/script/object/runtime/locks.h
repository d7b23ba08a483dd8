// The two process-wide locks of the script runtime. Both are recursive; a thread that needs both
// takes the runtime lock first.
//
// The reference lock guards the links between References and their referents. Every variable load
// makes such a link, so the lock is skipped until a second thread can touch script objects:
// whoever starts such a thread (a script Thread, or a window's display, whose thread animates
// it) calls SetThreadSafeMode(true) first, on the script thread, and the engine never clears it. No
// script or plug-in code ever runs under it.
#pragma once

#include <atomic>

#include "base/thread/polling_lock.h"

namespace pimora {

namespace lock_state {
inline std::atomic<bool> thread_safe_mode = false;
// Held while links are followed or changed, never while script code runs, and taken several times
// for each Reference that a script binds or ends beside a second thread: a mutex's calls into the
// C library cost more than most of the work that it guards, and so would a call to take it.
inline PollingLock reference_lock;
// Counting here makes the lock recursive, and lets a Leave find nothing to do when its Enter came
// before thread-safe mode did.
inline thread_local int reference_lock_depth = 0;
}  // namespace lock_state

// Change it only while no other thread uses script objects.
inline void SetThreadSafeMode(bool enabled) { lock_state::thread_safe_mode.store(enabled); }
inline bool IsThreadSafeMode() {
  return lock_state::thread_safe_mode.load(std::memory_order_relaxed);
}

// Guards the lists that several threads reach: the running script threads and the actions run at
// release.
void EnterRuntimeLock();
void LeaveRuntimeLock();

// Do nothing outside thread-safe mode.
inline void EnterReferenceLock() {
  if (IsThreadSafeMode() && lock_state::reference_lock_depth++ == 0)
    lock_state::reference_lock.lock();
}
inline void LeaveReferenceLock() {
  int& depth = lock_state::reference_lock_depth;
  if (depth > 0 && --depth == 0) lock_state::reference_lock.unlock();
}
// Gives up every level that this thread holds, after a fault has skipped their destructors.
void AbandonReferenceLock();
// Whether this thread holds it at any level.
inline bool HoldsReferenceLock() { return lock_state::reference_lock_depth > 0; }

class RuntimeLock {
 public:
  RuntimeLock() { EnterRuntimeLock(); }
  RuntimeLock(const RuntimeLock&) = delete;
  RuntimeLock& operator=(const RuntimeLock&) = delete;
  ~RuntimeLock() { LeaveRuntimeLock(); }
};

class ReferenceLock {
 public:
  ReferenceLock() : ReferenceLock(IsThreadSafeMode()) {}
  // Held only where `wanted`: for a caller that has asked already whether the lock is on, and
  // whether what it follows may be shared at all.
  explicit ReferenceLock(bool wanted) : held_(wanted) {
    if (held_) [[unlikely]]
      EnterReferenceLock();
  }
  ReferenceLock(const ReferenceLock&) = delete;
  ReferenceLock& operator=(const ReferenceLock&) = delete;
  ~ReferenceLock() {
    if (held_) [[unlikely]]
      LeaveReferenceLock();
  }

 private:
  const bool held_;
};

}  // namespace pimora
