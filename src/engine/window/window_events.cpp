// Turns the desktop's events into window messages.
#include <utility>

#include "engine/window/native_geometry.h"
#include "engine/window/window.h"

namespace pimora {
namespace {

using Kind = platform::WindowEvent::Kind;

// Shared by the windows whose events this thread delivers. It follows focus and input events and
// returns to 0 when a window loses the focus.
thread_local int32_t key_modifiers = 0;

struct ButtonMessages {
  MessageType down;
  MessageType up;
  MessageType double_click;
};

// Any code other than the three named buttons counts as an X button. Those have no double-click
// message, so a second press comes as another kXButtonDown.
ButtonMessages MessagesOfButton(int32_t button) {
  using enum MessageType;
  switch (button) {
    case platform::kKeyLeftButton:
      return {kLButtonDown, kLButtonUp, kLButtonDblClk};
    case platform::kKeyRightButton:
      return {kRButtonDown, kRButtonUp, kRButtonDblClk};
    case platform::kKeyMiddleButton:
      return {kMButtonDown, kMButtonUp, kMButtonDblClk};
    default:
      return {kXButtonDown, kXButtonUp, kXButtonDown};
  }
}

}  // namespace

int32_t EWindow::GetKeyModifiers() { return key_modifiers; }

// Takes at most one event per call. Size, move, display, focus and joystick events reach a
// disabled window too; only the default branch asks `enabled_`.
void EWindow::DeliverNextEvent() {
  const std::optional<platform::WindowEvent> event = Native()->TakeEvent();
  if (!event) return;

  switch (event->kind) {
    case Kind::kResized:
      // Invalidated first, so a kSize handler runs with the repaint already requested.
      InvalidateRect(nullptr, /*erase=*/true);
      WindowProc({MessageType::kSize});
      break;
    case Kind::kMoved:
      WindowProc({MessageType::kMove});
      break;
    case Kind::kDisplayChanged:
      WindowProc({MessageType::kDisplayChange});
      break;
    case Kind::kFocusGained:
      // Set before GainFocus(), so handlers of kActivate and kSetFocus already read the new
      // modifiers.
      key_modifiers = event->modifiers;
      GainFocus();
      break;
    case Kind::kFocusLost:
      LoseFocus(event->code == platform::kFocusInDialog || IsWindowOfThisThread(event->code));
      break;
    case Kind::kJoystick:
      WindowProc(
          {.type = MessageType::kJoystick, .code = event->code, .joystick = event->joystick});
      break;
    default:
      // Outside the `enabled_` test: input that a disabled window discards still keeps the
      // modifiers current.
      key_modifiers = event->modifiers;
      if (enabled_) DeliverInput(*event);
      break;
  }
}

void EWindow::DeliverInput(const platform::WindowEvent& event) {
  switch (event.kind) {
    case Kind::kKeyDown:
    case Kind::kKeyUp:
      DeliverKey(event);
      break;
    case Kind::kCharacter:
      WindowProc({MessageType::kChar, event.code});
      break;
    case Kind::kCompositionStarted:
      WindowProc({MessageType::kImeStartComposition});
      break;
    case Kind::kCompositionCommitted:
      WindowProc({.type = MessageType::kImeComposition, .text = event.text});
      break;
    case Kind::kCompositionEnded:
      WindowProc({MessageType::kImeEndComposition});
      break;
    case Kind::kPointerLeft:
      WindowProc({MessageType::kMouseLeave});
      break;
    case Kind::kCloseRequested:
      WindowProc({MessageType::kCloseRequest});
      break;
    case Kind::kWheel:
      WindowProc({MessageType::kMouseWheel, event.code, event.pointer_flags,
                  ClientToScreen(FromNative(event.point))});
      break;
    default:
      DeliverPointer(event);
      break;
  }
}

void EWindow::DeliverKey(const platform::WindowEvent& event) {
  using enum MessageType;
  // Only Alt and Control are compared, so Alt+Shift+X is a system key, while Control+Alt+X leaves
  // both bits in `held` and is an ordinary one. Alt itself and F10 are system keys whatever is
  // held.
  const int32_t held = event.modifiers & (platform::kModifierAlt | platform::kModifierControl);
  const bool system = held == platform::kModifierAlt || event.code == platform::kKeyAlt ||
                      event.code == platform::kKeyF10;
  if (event.kind == Kind::kKeyDown) {
    WindowProc({system ? kSysKeyDown : kKeyDown, event.code});
  } else {
    WindowProc({system ? kSysKeyUp : kKeyUp, event.code});
  }
}

void EWindow::DeliverPointer(const platform::WindowEvent& event) {
  const ButtonMessages button = MessagesOfButton(event.code);
  MessageType type = MessageType::kMouseMove;
  if (event.kind == Kind::kButtonDown) {
    // Without `double_clicks_` the second press arrives as a plain down, so no press is lost.
    type = event.double_click && double_clicks_ ? button.double_click : button.down;
  } else if (event.kind == Kind::kButtonUp) {
    type = button.up;
  }

  const Point point = FromNative(event.point);
  // Sent first, so the cursor is settled before the pointer message is handled. While the pointer
  // is captured no cursor is asked for.
  if (!has_capture_) WindowProc({.type = MessageType::kSetCursor, .point = point});
  WindowProc({type, 0, event.pointer_flags, point});
}

void EWindow::GainFocus() {
  // A repeated gain sends nothing. The flag changes before the messages go out, so their handlers
  // see the new state.
  if (std::exchange(has_focus_, true)) return;
  WindowProc({MessageType::kActivate, kActive});
  WindowProc({MessageType::kSetFocus});
}

void EWindow::LoseFocus(bool stays_on_thread) {
  if (!std::exchange(has_focus_, false)) return;
  // Later key releases may go to another window, so held modifiers are forgotten here. The
  // capture, too, is given up before the handlers hear of the loss.
  key_modifiers = 0;
  ReleaseCapture();
  WindowProc({MessageType::kActivate, kInactive, stays_on_thread ? kFocusStaysOnThread : 0});
  WindowProc({MessageType::kKillFocus});
}

}  // namespace pimora
