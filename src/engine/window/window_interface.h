// The hook through which a higher layer sees and handles the messages of one window.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/object.h"
#include "engine/window/window_message.h"

namespace pimora {

class EWindow;

class EWindowInterface : public ZAMObject {
  ZAM_CLASS(EWindowInterface, ZAMObject);

  ~EWindowInterface() override { DetachFromWindow(); }

  // Called by the window, under its attachment lock.
  virtual void AttachWindow(EWindow* window) { window_ = window; }
  virtual void DetachWindow(EWindow*) { window_ = nullptr; }

  virtual EWindow* GetWindow() const { return window_; }

  // On the window's thread, with no lock held. The default is the window's own handling.
  virtual intptr_t HandleMessage(EWindow& window, const WindowMessage& message);

  // Sees a message first and may change it; true consumes it. It runs under the attachment lock, so
  // it must not wait for a lock that other threads hold while they attach or detach.
  virtual bool PreTranslateMessage(WindowMessage&) { return false; }

  // Returns once no other thread is inside HandleMessage(). A hook that may be destroyed while its
  // window's thread runs calls this first in its own destructor.
  void DetachFromWindow();

 private:
  std::atomic<EWindow*> window_ = nullptr;
};

}  // namespace pimora
