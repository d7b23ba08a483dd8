/*
 * Keeps the runtime mutex, and unwinds a thread's reference lock level by level until its depth is
 * zero.
 */
#include "script/object/runtime/locks.h"

#include <mutex>

namespace pimora {
namespace {

std::recursive_mutex runtime_mutex;

}  // namespace

void EnterRuntimeLock() { runtime_mutex.lock(); }

void LeaveRuntimeLock() { runtime_mutex.unlock(); }

void AbandonReferenceLock() {
  while (HoldsReferenceLock()) LeaveReferenceLock();
}

}  // namespace pimora
