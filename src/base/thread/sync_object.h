// Things to wait for, with the engine's result codes. Each object holds a handle or none; without
// one, every operation fails with zamErrGeneral. Any thread may wait and signal, but only the owner
// creates and closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/object.h"
#include "platform/threads/wait.h"

namespace pimora {

using platform::kInfinite;

class ZAMSyncObject : public ZAMObject {
  ZAM_CLASS(ZAMSyncObject, ZAMObject);

  using Handle = std::shared_ptr<platform::Waitable>;

  ZAMSyncObject() = default;
  ZAMSyncObject(const ZAMSyncObject&) = delete;
  ZAMSyncObject& operator=(const ZAMSyncObject&) = delete;

  virtual void Close() { handle_.reset(); }
  // Closes, then shares `handle`.
  void Attach(Handle handle);

  // zamErrSuccess when signalled, else zamErrTimeout.
  ZAMError Wait(uint32_t milliseconds = kInfinite) const;

  bool IsOpen() const { return handle_ != nullptr; }
  const Handle& handle() const { return handle_; }
  // For platform::WaitForAny(); null when closed.
  platform::Waitable* waitable() const { return handle_.get(); }

 protected:
  Handle handle_;
};

// A manual-reset event.
class ZAMEventObject : public ZAMSyncObject {
  ZAM_CLASS(ZAMEventObject, ZAMObject, ZAMSyncObject);

  // Objects of this process that give the same non-empty name share one event, in its current
  // state.
  ZAMError Create(bool signalled = false, std::u16string_view name = {});
  ZAMError SetEvent();
  ZAMError ResetEvent();
};

// A recursive mutex: each successful Wait() takes a level and each Release() gives one up.
class ZAMMutexObject : public ZAMSyncObject {
  ZAM_CLASS(ZAMMutexObject, ZAMObject, ZAMSyncObject);

  // A non-empty name is shared with the user's other processes. If it already exists the result is
  // zamErrPending: the object is then open, but has not taken the mutex.
  ZAMError Create(bool initial_owner = false, std::u16string_view name = {});
  ZAMError Release();
};

}  // namespace pimora
