// Showing an image buffer on something that is not one: a window, a display surface.
//
// A device takes pixels the way a bitmap file stores them, with the highest address on top. A
// buffer with a negative pitch therefore shows upright, and one with a positive pitch upside down.
#pragma once

#include "base/error.h"
#include "image/image_buffer.h"

namespace pimora {

class DeviceContext {
 public:
  virtual ~DeviceContext() = default;

  // Copies the `source` part of `image`, whose line 0 is its top, to `destination`, stretching it
  // if the sizes differ. Neither box is empty, but both may reach outside.
  virtual bool DrawPixels(const PIXImageBuffer& image, const Box& source,
                          const Box& destination) = 0;
};

// A device that draws into an image.
class ImageDeviceContext final : public DeviceContext {
 public:
  explicit ImageDeviceContext(const PIXImageBuffer& target);

  bool DrawPixels(const PIXImageBuffer& image, const Box& source, const Box& destination) override;

 private:
  PIXImageBuffer target_;
};

// The device that draws into a buffer made with kCreateDeviceImage; null for any other.
DeviceContext* GetImageBufferDC(const PIXImageBuffer& buffer);

// Draws `source_rect` (null: the whole buffer) at `position`, stretched to `size` if there is one.
ZAMError DrawImageBufferToDC(DeviceContext& device, const PIXImageBuffer& buffer, Point position,
                             const Size* size = nullptr, const Rect* source_rect = nullptr);

}  // namespace pimora
