/*
 * Sends messages that a hook leaves alone to the window's default handling, and ends an attachment
 * from the hook's side.
 */
#include "engine/window/window_interface.h"

#include "engine/window/window.h"

namespace pimora {

intptr_t EWindowInterface::HandleMessage(EWindow& window, const WindowMessage& message) {
  return window.DefaultWindowProc(message);
}

void EWindowInterface::DetachFromWindow() {
  if (EWindow* window = window_) window->SetWindowInterface(nullptr);
}

}  // namespace pimora
