// The desktop as a whole: monitors, the pointer and the clipboard.
//
// Everything in this folder may be called from any thread. The work is done by one video thread,
// started on first use, which never runs engine code or waits for an engine thread; so a caller
// may hold any lock of its own. Without a display the same calls act on an off-screen desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/geometry.h"

namespace pimora::platform {

// Whether windows reach a real screen.
bool HasDisplay();

struct DisplayMode {
  Size size;
  int32_t bits_per_pixel = 0;
  int32_t frequency = 0;  // Hz; 0 when unknown.

  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

struct Monitor {
  int32_t index = 0;  // 0 is the primary monitor.
  std::u16string name;
  Box bounds;
  DisplayMode current_mode;
};

std::optional<Monitor> GetMonitor(int32_t index);

// The monitor that shows most of `area`, or else the closest one.
std::optional<Monitor> FindNearestMonitor(const Box& area);

std::vector<DisplayMode> ListDisplayModes(int32_t monitor);

// The frame of this process's window with that id, if there is one.
std::optional<Box> FindWindowFrame(int32_t window_id);

// In screen coordinates. Moving is best effort: some desktops refuse it.
Point GetPointerPosition();
void MovePointer(Point position);

std::u16string GetClipboardText();
bool HasClipboardText();
bool SetClipboardText(std::u16string_view text);

// Asks the scheduler to favour this process, or to stop doing so. Usually needs privileges.
bool SetHighProcessPriority(bool high);

}  // namespace pimora::platform
