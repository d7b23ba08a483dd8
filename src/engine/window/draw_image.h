// The process's presentation device: it puts finished images into windows, and can take a whole
// monitor, with a picture for each eye where the hardware allows.
//
// Opening it in window mode costs nothing and touches no display. Images follow the orientation
// rule of image/device_context.h. Objects that keep surfaces for the device register as listeners.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "engine/window/display_mode.h"
#include "image/image_buffer.h"
#include "platform/desktop/stereo_output.h"

namespace pimora {

class EWindow;

// Where stereo outputs come from.
struct StereoDriver {
  std::function<bool()> is_available = platform::StereoOutput::IsAvailable;
  std::function<std::unique_ptr<platform::StereoOutput>(platform::Window&)> open =
      platform::StereoOutput::Open;
};

class PIXDrawImage : public ZAMObject {
  ZAM_CLASS(PIXDrawImage, ZAMObject);

  // Called under the device's lock, so they must not wait for another thread.
  class EDeviceListener {
   public:
    virtual void OnReleaseDevice(PIXDrawImage* device) = 0;
    virtual void OnRestoreDevice(PIXDrawImage* device) = 0;

   protected:
    ~EDeviceListener() = default;
  };

  explicit PIXDrawImage(StereoDriver driver = {}) : driver_(std::move(driver)) {}
  ~PIXDrawImage() override { ReleaseDevice(); }

  // A device stands for one monitor. Asking again for the same one keeps it.
  ZAMError OpenWindowed(int32_t monitor = 0);
  void CreateDirectDraw(int32_t monitor);
  bool HasDevice() const;
  void ReleaseDevice();

  ZAMError SetWindowedMode();
  // Without stereo hardware, `stereo` gives an ordinary full screen.
  ZAMError SetFullScreenMode(EWindow& window, Size size, int32_t frequency, bool stereo);
  // Gives the monitor back.
  void ReleaseSurfaces();
  bool IsFullScreen() const;
  bool HasStereoChain() const;

  // A new device that is full screen and stereo, or none at all.
  ZAMError CreateDirect3D9(EWindow& window, Size size, int32_t monitor);
  // Opens the stereo output of that device anew after it was lost.
  ZAMError ResetDirect3D9();
  static bool IsDirect3D9Available() { return platform::StereoOutput::IsAvailable(); }

  // An empty size and a frequency of 0 match any mode.
  std::optional<platform::DisplayMode> FindStereoDisplayMode(Size size, int32_t frequency) const;
  bool HasStereoDisplayMode() const { return FindStereoDisplayMode({}, 0).has_value(); }

  // An upright 32-bit image; null without a device.
  ImageRef CreateOffscreenSurface(Size size) const;

  // Draws `source_rect` (null: all) of the image at `position`, stretched to `size` if there is
  // one. Works from any thread, with or without a device.
  ZAMError DrawImage(EWindow& window, const PIXImageBuffer* image, Point position,
                     const Size* size = nullptr, const Rect* source_rect = nullptr);
  // Without a stereo chain only the right image is shown.
  ZAMError DrawStereoImage(EWindow& window, const PIXImageBuffer& left, const PIXImageBuffer& right,
                           Point position, const Size* size = nullptr,
                           const Rect* source_rect = nullptr);

  void AddDeviceListener(EDeviceListener* listener);
  void RemoveDeviceListener(EDeviceListener* listener);
  void NotifyReleaseDevice();
  void NotifyRestoreDevice();

  // Recursive. Stereo views that use the device draw each frame under it.
  std::recursive_mutex& Mutex() const { return lock_; }

 private:
  mutable std::recursive_mutex lock_;
  const StereoDriver driver_;
  std::vector<EDeviceListener*> listeners_;
  std::optional<int32_t> monitor_;  // Nothing without a device.
  EDisplayMode display_mode_;
  std::shared_ptr<platform::Window> full_screen_window_;
  std::unique_ptr<platform::StereoOutput> stereo_chain_;
};

// A cleared 32-bit image that shows upright on a device; null when there is no room.
ImageRef CreateUprightImage(Size size);

}  // namespace pimora
