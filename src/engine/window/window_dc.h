// One round of drawing into a window, from any thread. What was drawn reaches the screen when the
// context is destroyed, so the user never sees half a frame. It keeps the native window alive, and
// draws nothing when it was taken from an EWindow that had none.
#pragma once

#include <memory>
#include <vector>

#include "image/device_context.h"

namespace pimora {

namespace platform {
class Window;
}

class WindowDC final : public DeviceContext {
 public:
  // Drawing is confined to `clip`: rectangles in client coordinates that do not overlap.
  WindowDC(std::shared_ptr<platform::Window> window, std::vector<Rect> clip);
  ~WindowDC() override;
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;

  bool DrawPixels(const PIXImageBuffer& image, const Box& source, const Box& destination) override;

  const std::vector<Rect>& Clip() const { return clip_; }

 private:
  friend class EWindow;

  // With `erase`, the clip starts out black.
  WindowDC(std::shared_ptr<platform::Window> window, std::vector<Rect> clip, bool erase);

  const std::shared_ptr<platform::Window> window_;
  const std::vector<Rect> clip_;
  Rect drawn_;
};

}  // namespace pimora
