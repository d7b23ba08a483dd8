// A display that shows each eye its own picture. The one kind there is needs an OpenGL visual with
// four buffers, which only workstation drivers offer.
#pragma once

#include <memory>

#include "platform/desktop/picture.h"

namespace pimora::platform {

class Window;

class StereoOutput {
 public:
  static bool IsAvailable();

  // Takes over the presentation of `window` until destroyed, or gives null. The window must outlive
  // the output.
  static std::unique_ptr<StereoOutput> Open(Window& window);

  virtual ~StereoOutput() = default;

  // Shows both pictures stretched to `destination` in the client area, with black around them.
  virtual bool Present(const PixelView& right, const PixelView& left, const Box& destination) = 0;
};

}  // namespace pimora::platform
