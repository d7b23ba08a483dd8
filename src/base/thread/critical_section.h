// The plain recursive lock. It cannot time out; for that, see platform::RecursiveLock.
#pragma once

#include <mutex>

#include "base/object.h"

namespace pimora {

class ZAMCriticalSection : public ZAMObject {
  ZAM_CLASS(ZAMCriticalSection, ZAMObject);

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

  // For std::scoped_lock.
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace pimora
