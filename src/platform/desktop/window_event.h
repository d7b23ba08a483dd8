// What the desktop reports about one window. An event is a snapshot: it carries the modifier and
// button state of its own moment, however late it is read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop/geometry.h"
#include "platform/desktop/virtual_key.h"

namespace pimora::platform {

// Wheel movement of one notch away from the user.
inline constexpr int32_t kWheelNotch = 120;

// In place of a window's id: the focus went to one of this process's dialogs.
inline constexpr int32_t kFocusInDialog = -1;

struct JoystickState {
  // In -1..1; 0 for an axis that the device lacks.
  float x = 0;
  float y = 0;
  float z = 0;
  float r = 0;
  uint32_t buttons = 0;  // Bit n is button n.
};

struct WindowEvent {
  enum class Kind {
    kResized,  // The canvas is new and black.
    kMoved,
    kFocusGained,
    kFocusLost,  // `code` is the id of this process's window that has the focus now, or 0.
    kDisplayChanged,

    // From here on, what the user does.
    kCloseRequested,
    kKeyDown,    // `code` is a VirtualKey. Repeats while the key is held.
    kKeyUp,      // `code` is a VirtualKey.
    kCharacter,  // `code` is one UTF-16 unit.
    kCompositionStarted,
    kCompositionCommitted,  // `text` is the input method's result.
    kCompositionEnded,
    kPointerMoved,
    kPointerLeft,
    kButtonDown,  // `code` is the button's VirtualKey.
    kButtonUp,
    kWheel,     // `code` is the movement, in units of which kWheelNotch make a notch.
    kJoystick,  // `code` is the joystick's index.
  };

  Kind kind = Kind::kMoved;
  int32_t code = 0;
  Point point{};  // Pointer events: in client coordinates.
  int32_t modifiers = 0;
  uint32_t pointer_flags = 0;
  bool double_click = false;
  std::u16string text{};
  JoystickState joystick{};
};

}  // namespace pimora::platform
