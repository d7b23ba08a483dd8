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

namespace pimora {

namespace lock_state {
inline std::atomic<bool> thread_safe_mode = false;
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
void EnterReferenceLock();
void LeaveReferenceLock();
// Gives up every level that this thread holds, after a fault has skipped their destructors.
void AbandonReferenceLock();
// Whether this thread holds it at any level.
bool HoldsReferenceLock();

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
