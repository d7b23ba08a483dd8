/*
 * Looks up monitors and their display modes, and puts a chosen mode on a window. FindDisplayMode
 * has to succeed first, because ApplyDisplayMode uses the mode that it recorded.
 * RestoreDisplayMode then undoes the change on the window and monitor that ApplyDisplayMode noted.
 * FindBestFittingMode stands apart and works only on the list it is given.
 */
#include "engine/window/display_mode.h"

#include <utility>

#include "engine/window/native_geometry.h"
#include "engine/window/window.h"

namespace pimora {
namespace {

bool Holds(platform::Size outer, platform::Size inner) {
  return outer.width >= inner.width && outer.height >= inner.height;
}

}  // namespace

std::optional<platform::Monitor> EDisplayMode::GetMonitorInfo(const Rect& area) {
  return platform::FindNearestMonitor(ToNative(area));
}

int32_t EDisplayMode::GetCurrentFrequency(int32_t monitor) {
  const std::optional<platform::Monitor> info = platform::GetMonitor(monitor);
  return info ? info->current_mode.frequency : 0;
}

ZAMError EDisplayMode::FindDisplayMode(Size size, int32_t frequency, int32_t monitor) {
  // If the current frequency is unknown this stays 0, and the first mode of the right size is
  // taken.
  if (frequency == 0) frequency = GetCurrentFrequency(0);
  for (const platform::DisplayMode& mode : platform::ListDisplayModes(monitor)) {
    if (mode.size == ToNative(size) && (frequency == 0 || mode.frequency == frequency)) {
      mode_record_ = mode;
      return zamErrSuccess;
    }
  }
  return zamErrGeneral;
}

ZAMError EDisplayMode::ApplyDisplayMode(EWindow& window, int32_t monitor) {
  const auto native = window.Native();
  if (native == nullptr || mode_record_.size.IsEmpty()) return zamErrGeneral;
  if (!native->EnterFullScreen(monitor, mode_record_)) return zamErrGeneral;
  changed_for_ = native;
  changed_monitor_ = monitor;
  return zamErrSuccess;
}

ZAMError EDisplayMode::RestoreDisplayMode() {
  // A window that is gone has taken its mode with it.
  const auto native = changed_for_.lock();
  // On failure changed_for_ is kept, so that a later call can try again.
  if (native != nullptr && !native->EnterFullScreen(changed_monitor_, std::nullopt)) {
    return zamErrGeneral;
  }
  changed_for_.reset();
  return zamErrSuccess;
}

std::optional<platform::DisplayMode> FindBestFittingMode(
    std::span<const platform::DisplayMode> modes, Size size, int32_t wanted_frequency,
    int32_t current_frequency) {
  std::optional<platform::DisplayMode> best;
  for (const platform::DisplayMode& mode : modes) {
    if (!Holds(mode.size, ToNative(size))) continue;
    if (best && !Holds(best->size, mode.size)) continue;
    // For 800x600 with 60 wanted, 1920x1080 gives way to 1024x768 at 50, and that to 1024x768 at
    // 60, which a later 1024x768 at 85 does not replace.
    const bool best_will_do =
        best && best->size == mode.size &&
        (best->size == ToNative(size) || best->frequency == wanted_frequency ||
         best->frequency == current_frequency);
    if (!best_will_do) best = mode;
  }
  return best;
}

}  // namespace pimora
