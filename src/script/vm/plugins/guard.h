// Calls into a plug-in's tables survive its faults.
#pragma once

#include "platform/process/fault.h"
#include "script/object/runtime/locks.h"

namespace pimora {

// False when `call` faulted. It should hold nothing but the foreign call: a fault skips
// destructors.
template <typename Call>
bool CallPlugin(Call call) {
  if (platform::GuardedCall(call)) return true;
  AbandonReferenceLock();  // A bad handle can fault inside the engine, under the lock.
  return false;
}

// What `call` returns, or `on_fault`.
template <typename Result, typename Call>
Result AskPlugin(Result on_fault, Call call) {
  Result result = on_fault;
  CallPlugin([&] { result = call(); });
  return result;
}

}  // namespace pimora
