#include "script/object/runtime/locks.h"

#include <mutex>

#include "base/thread/polling_lock.h"

namespace pimora {
namespace {

std::recursive_mutex runtime_mutex;
// Held while links are followed or changed, never while script code runs, and taken several times
// for each Reference that a script binds or ends beside a second thread: a mutex's calls into the
// C library cost more than most of the work that it guards.
PollingLock reference_lock;

// Counting here makes the lock recursive, and lets a Leave find nothing to do when its Enter came
// before thread-safe mode did.
thread_local int reference_lock_depth = 0;

}  // namespace

void EnterRuntimeLock() { runtime_mutex.lock(); }

void LeaveRuntimeLock() { runtime_mutex.unlock(); }

void EnterReferenceLock() {
  if (IsThreadSafeMode() && reference_lock_depth++ == 0) reference_lock.lock();
}

void LeaveReferenceLock() {
  if (reference_lock_depth > 0 && --reference_lock_depth == 0) reference_lock.unlock();
}

void AbandonReferenceLock() {
  while (reference_lock_depth > 0) LeaveReferenceLock();
}

bool HoldsReferenceLock() { return reference_lock_depth > 0; }

}  // namespace pimora
