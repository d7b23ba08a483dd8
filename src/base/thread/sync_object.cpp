/*
 * Puts result codes around shared waitable objects. Creating an event or mutex closes the old
 * handle, then makes a new object or, for a name, looks in a table for one that this process still
 * has open. The operations work on whatever the handle points at, so they check its type first.
 */
#include "base/thread/sync_object.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/threads/named_lock.h"

namespace pimora {
namespace {

// The events or mutexes that this process has open, by name.
template <typename Object>
class NameTable {
 public:
  // Gives the open object of that name, or else the result of `create`.
  template <typename Create>
  std::shared_ptr<Object> Open(std::u16string_view name, Create create) {
    // Held while `create` runs too, so two threads that open one name at the same time get one
    // object.
    const std::scoped_lock lock(mutex_);
    // The table holds weak pointers and keeps nothing alive, so names whose last handle has gone
    // are swept out here.
    std::erase_if(objects_, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<Object>& entry = objects_[std::u16string(name)];
    std::shared_ptr<Object> object = entry.lock();
    if (!object) object = create();
    entry = object;
    return object;
  }

 private:
  std::mutex mutex_;
  std::map<std::u16string, std::weak_ptr<Object>> objects_;
};

}  // namespace

void ZAMSyncObject::Attach(Handle handle) {
  Close();
  handle_ = std::move(handle);
}

ZAMError ZAMSyncObject::Wait(uint32_t milliseconds) const {
  // The copy keeps the object alive should handle_ be reset during the wait.
  const Handle handle = handle_;
  if (!handle) return zamErrGeneral;
  return handle->Wait(milliseconds) ? zamErrSuccess : zamErrTimeout;
}

ZAMError ZAMEventObject::Create(bool signalled, std::u16string_view name) {
  static NameTable<platform::Event> names;
  const auto create = [&] {
    return std::make_shared<platform::Event>(platform::Event::Mode::kManualReset, signalled);
  };
  // Closing comes before the lookup: if this was the event's last handle, the same name gives a
  // fresh event in the state asked for.
  Close();
  handle_ = name.empty() ? create() : names.Open(name, create);
  return zamErrSuccess;
}

ZAMError ZAMEventObject::SetEvent() {
  // Attach() accepts any waitable, so the cast can fail; it also gives null for a closed object.
  auto* event = dynamic_cast<platform::Event*>(waitable());
  if (event) event->Set();
  return SuccessIf(event != nullptr);
}

ZAMError ZAMEventObject::ResetEvent() {
  auto* event = dynamic_cast<platform::Event*>(waitable());
  if (event) event->Reset();
  return SuccessIf(event != nullptr);
}

ZAMError ZAMMutexObject::Create(bool initial_owner, std::u16string_view name) {
  static NameTable<platform::RecursiveLock> names;
  Close();
  // Stays true for a name found in this process's table, since the callback that corrects it runs
  // only when the lock must be opened anew.
  bool existed = !name.empty();
  if (name.empty()) {
    handle_ = std::make_shared<platform::RecursiveLock>();
  } else {
    handle_ = names.Open(name, [&] {
      std::shared_ptr<platform::NamedLock> lock = platform::NamedLock::Open(name);
      existed = lock && lock->existed();
      return lock;
    });
  }
  if (!handle_) return zamErrGeneral;
  // Failing to take a new mutex means that another process has just opened it and was quicker.
  return existed || (initial_owner && !handle_->Wait(0)) ? zamErrPending : zamErrSuccess;
}

ZAMError ZAMMutexObject::Release() {
  auto* lock = dynamic_cast<platform::RecursiveLock*>(waitable());
  return SuccessIf(lock && lock->Unlock());
}

}  // namespace pimora
