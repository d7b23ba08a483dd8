// Finds a monitor's display modes, and changes to one for as long as the object lives.
//
// Here a mode belongs to the window that covers the monitor, so applying one also makes that window
// full screen. The depth is always 32 bits, whatever is asked for.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "base/error.h"
#include "base/object.h"
#include "image/geometry.h"
#include "platform/desktop/desktop.h"

namespace pimora {

namespace platform {
class Window;
}

class EWindow;

class EDisplayMode : public ZAMObject {
  ZAM_CLASS(EDisplayMode, ZAMObject);

  static constexpr int32_t kBitsPerPixel = 32;

  ~EDisplayMode() override { RestoreDisplayMode().Ignore(); }

  // Name, bounds and current mode of the monitor nearest to a rectangle on the screen.
  static std::optional<platform::Monitor> GetMonitorInfo(const Rect& area);
  static int32_t GetCurrentBitsPerPixel() { return kBitsPerPixel; }
  static int32_t GetCurrentFrequency(int32_t monitor);

  // Remembers the mode of exactly this size and frequency (0: that of the primary monitor).
  ZAMError FindDisplayMode(Size size, int32_t frequency, int32_t monitor);
  const platform::DisplayMode& FoundMode() const { return mode_record_; }

  ZAMError ApplyDisplayMode(EWindow& window, int32_t monitor);
  // Back to the desktop's mode. The window goes on covering the monitor.
  ZAMError RestoreDisplayMode();

 private:
  platform::DisplayMode mode_record_;
  std::weak_ptr<platform::Window> changed_for_;  // Empty unless this object changed the mode.
  int32_t changed_monitor_ = 0;
};

// The smallest of `modes` that holds `size`. Among modes of one size, the wanted or the current
// frequency is preferred.
std::optional<platform::DisplayMode> FindBestFittingMode(
    std::span<const platform::DisplayMode> modes, Size size, int32_t wanted_frequency,
    int32_t current_frequency);

}  // namespace pimora
