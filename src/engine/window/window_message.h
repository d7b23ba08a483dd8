// What a window's filter and hook are told. One record serves every type; each type says below
// which fields it fills.
#pragma once

#include <cstdint>
#include <string>

#include "image/geometry.h"
#include "platform/desktop/window_event.h"

namespace pimora {

// Scripts see the numbers of the key messages.
enum class MessageType : uint32_t {
  kCreate = 0x001,
  kMove = 0x003,
  kSize = 0x005,
  kActivate = 0x006,  // `code` is an Activation.
  kSetFocus = 0x007,
  kKillFocus = 0x008,
  kPaint = 0x00F,  // Answer with EWindow::BeginPaint().
  kClose = 0x010,
  kDisplayChange = 0x01B,
  kSetCursor = 0x020,  // `point`. Comes before a pointer message; answer with EWindow::SetCursor().

  // `code` is a platform::VirtualKey. The system variants come while Alt is held, and for F10.
  kKeyDown = 0x100,
  kKeyUp = 0x101,
  kSysKeyDown = 0x104,
  kSysKeyUp = 0x105,

  kChar = 0x102,  // `code` is a UTF-16 unit; Enter gives 13.
  kImeStartComposition = 0x10D,
  kImeEndComposition = 0x10E,
  kImeComposition = 0x10F,  // `text` is the finished result.
  kCommand = 0x111,         // `code` is the identifier of a menu item.
  kCloseRequest = 0x112,    // From the frame. Unless refused, it leads to kClose.
  kTimer = 0x113,           // `code` is the timer's id.

  // `point` is in client coordinates and `flags` holds platform::PointerFlag bits.
  kMouseMove = 0x200,
  kLButtonDown = 0x201,
  kLButtonUp = 0x202,
  kLButtonDblClk = 0x203,
  kRButtonDown = 0x204,
  kRButtonUp = 0x205,
  kRButtonDblClk = 0x206,
  kMButtonDown = 0x207,
  kMButtonUp = 0x208,
  kMButtonDblClk = 0x209,
  kXButtonDown = 0x20B,
  kXButtonUp = 0x20C,

  kMouseWheel = 0x20A,  // `code` is the movement, 120 a notch; `point` is in *screen* coordinates.
  kCaptureChanged = 0x215,  // The window has lost the pointer capture.
  kMouseLeave = 0x2A3,
  kJoystick = 0x3A0,  // `code` is the joystick's index, and `joystick` its new state.
  kBeginFilter = 0xC000,
};

enum Activation : int32_t { kInactive = 0, kActive = 1 };

// In the `flags` of a deactivation: the focus went to a dialog or to a window of the same thread.
inline constexpr uint32_t kFocusStaysOnThread = 1;

// The timer that drives a window's frames.
inline constexpr int32_t kFrameTimerId = 1;

struct WindowMessage {
  MessageType type = MessageType::kCreate;
  int32_t code = 0;
  uint32_t flags = 0;
  Point point = {};
  std::u16string text = {};
  platform::JoystickState joystick = {};
};

// The messages whose point a scaled window maps to its image before anyone else reads it.
constexpr bool IsMappedPointerMessage(MessageType type) {
  return type >= MessageType::kMouseMove && type <= MessageType::kMButtonDblClk;
}

}  // namespace pimora
