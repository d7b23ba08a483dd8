#include "script/object/runtime/locks.h"

#include <mutex>

namespace pimora {
namespace {

std::recursive_mutex runtime_mutex;
std::mutex reference_mutex;

// Counting here makes the lock recursive, and lets a Leave find nothing to do when its Enter came
// before thread-safe mode did.
thread_local int reference_lock_depth = 0;

}  // namespace

void EnterRuntimeLock() { runtime_mutex.lock(); }

void LeaveRuntimeLock() { runtime_mutex.unlock(); }

void EnterReferenceLock() {
  if (IsThreadSafeMode() && reference_lock_depth++ == 0) reference_mutex.lock();
}

void LeaveReferenceLock() {
  if (reference_lock_depth > 0 && --reference_lock_depth == 0) reference_mutex.unlock();
}

void AbandonReferenceLock() {
  while (reference_lock_depth > 0) LeaveReferenceLock();
}

bool HoldsReferenceLock() { return reference_lock_depth > 0; }

}  // namespace pimora
