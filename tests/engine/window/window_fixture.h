// Shared by the window tests: a hook that records and paints, and a way to let messages flow.
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/window/draw_image.h"
#include "engine/window/game_window.h"
#include "platform/threads/message_queue.h"
#include "support/printers.h"
#include "support/virtual_desktop.h"

namespace pimora {

// GoogleTest finds PrintTo through the namespace of the printed type, so these functions stay
// outside the test namespace.
inline void PrintTo(const Point& point, std::ostream* out) {
  *out << "(" << point.x << ", " << point.y << ")";
}
inline void PrintTo(const Size& size, std::ostream* out) {
  *out << size.width << " x " << size.height;
}

namespace test {

using EventKind = platform::WindowEvent::Kind;

class RecordingHook : public EWindowInterface {
 public:
  // Detaches while the messages and the callback still exist. Left to the base class, it would
  // come after they are destroyed, and a window on another thread could still call in.
  ~RecordingHook() override { DetachFromWindow(); }

  intptr_t HandleMessage(EWindow& window, const WindowMessage& message) override {
    // Recorded before the callback runs, so a callback finds its own message at the end of the
    // list.
    messages.push_back(message);
    if (on_message) on_message(window, message);
    return EWindowInterface::HandleMessage(window, message);
  }

  std::vector<WindowMessage> OfType(MessageType type) const {
    std::vector<WindowMessage> found;
    for (const WindowMessage& message : messages) {
      if (message.type == type) found.push_back(message);
    }
    return found;
  }
  size_t Count(MessageType type) const { return OfType(type).size(); }

  // Filled on the window's thread. A test on another thread should read it through SendCall, or
  // once that thread is idle.
  std::vector<WindowMessage> messages;
  std::function<void(EWindow&, const WindowMessage&)> on_message;
};

// Handles everything that is waiting for this thread.
inline void Pump() { platform::MessageQueue::Current()->DispatchPending(1000); }

// Handles messages before each check. Use plain Eventually where this thread must not handle any.
inline bool PumpUntil(const std::function<bool()>& condition) {
  return Eventually([&] {
    Pump();
    return condition();
  });
}

// Pump serves the calling thread, so call this on the thread that owns the window.
inline void Inject(EWindow& window, platform::WindowEvent event) {
  window.Native()->InjectEvent(std::move(event));
  Pump();
}

inline ImageRef MakeImage(Size size, const std::function<Pixel(int32_t x, int32_t y)>& color) {
  ImageRef image = CreateUprightImage(size);
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) SetImagePixel(*image, x, y, color(x, y));
  }
  return image;
}

inline ImageRef MakeImage(Size size, Pixel color) {
  return MakeImage(size, [color](int32_t, int32_t) { return color; });
}

inline Pixel ShownPixel(EWindow& window, int32_t x, int32_t y) {
  // The snapshot includes overlays, and the mask removes the bits that aren't color.
  return window.Native()->Snapshot().View().Row(y)[x] & kColorMask;
}

}  // namespace test
}  // namespace pimora
