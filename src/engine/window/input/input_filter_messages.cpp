// EInputFilter: from window messages to raw inputs. All of this runs on the window's thread.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/window/input/input_filter.h"
#include "engine/window/input/window_sprite_hook.h"
#include "engine/window/window.h"

namespace pimora {
namespace {

// How far a real stick must lean to count as a direction.
constexpr float kDirectionThreshold = 0.125F;
constexpr int32_t kStickMousePixelsPerTick = 2;

// No pointer moves further; a base point far off the screen must not cost millions of steps.
constexpr int64_t kMaxMouseOffset = platform::kMaxWindowSide;

bool IsModifierKey(int32_t code) {
  return code == platform::kKeyShift || code == platform::kKeyControl ||
         code == platform::kKeyAlt || code == platform::kKeyCapsLock;
}

}  // namespace

ZAMError EInputFilter::BeginFilter() {
  EWindow* window = window_;
  if (window == nullptr || !window->IsWindow()) return zamErrGeneral;
  // Route() handles the posted message by calling this again on the window's thread. The result
  // here tells only whether the message was posted.
  if (!window->IsWindowThread()) return SuccessIf(window->PostMessage({MessageType::kBeginFilter}));

  ClearQueue();
  CaptureJoysticks(*window);
  // Puts the pointer on the base point, so that the first movement is measured from there and not
  // from wherever it happened to be.
  if (HasFlag(kFilterJoyMouse)) PlaceCursor({});
  modifier_state_ = GetModifierState();
  return zamErrSuccess;
}

void EInputFilter::CaptureJoysticks(EWindow& window) {
  // This lock lasts only for the if statement, so it is not held during the calls to the native
  // window below.
  if (const std::lock_guard lock(lock_); std::ranges::any_of(joysticks_, &RealJoystick::captured)) {
    return;
  }
  for (int32_t index = 0; index < std::ssize(joysticks_); ++index) {
    const bool captured = window.Native()->CaptureJoystick(index);
    const std::lock_guard lock(lock_);
    // Replaces the whole entry. The first poll is then compared with a joystick on which nothing
    // is down.
    joysticks_[index] = {.captured = captured};
  }
}

bool EInputFilter::FilterMessage(WindowMessage& message) {
  // Route() stands before the flag test on purpose of the order: a transparent filter still
  // processes the message, and only the verdict changes.
  return window_ != nullptr && Route(message) && !HasFlag(kFilterTransparent);
}

bool EInputFilter::Route(const WindowMessage& message) {
  using enum MessageType;
  const MessageType type = message.type;
  switch (type) {
    case kCreate:
    case kBeginFilter:
      BeginFilter().Ignore();
      return false;
    case kActivate:
      if (message.code == kInactive) {
        ReleaseEverything();
        return false;
      }
      // The pointer may have gone anywhere while the window was inactive; without this, the next
      // movement would come out as a burst of steps.
      if (HasFlag(kFilterJoyMouse)) PlaceCursor({});
      modifier_state_ = GetModifierState();
      return false;
    case kKillFocus:
    case kCaptureChanged:
      ReleaseEverything();
      return false;
    case kKeyDown:
    case kSysKeyDown:
    case kKeyUp:
    case kSysKeyUp:
      return ProcessKey(message.code, type == kKeyDown || type == kSysKeyDown);
    case kTimer:
      if (message.code == kFrameTimerId) MoveCursorWithSticks();
      return false;
    case kMouseMove:
      if (!HasFlag(kFilterJoyMouse)) return false;
      ProcessMouseAsJoystick(message.point);
      return true;
    case kLButtonDown:
    case kLButtonUp:
      return ProcessMouse(platform::kKeyLeftButton, type == kLButtonDown);
    case kRButtonDown:
    case kRButtonUp:
      return ProcessMouse(platform::kKeyRightButton, type == kRButtonDown);
    case kMButtonDown:
    case kMButtonUp:
      return ProcessMouse(platform::kKeyMiddleButton, type == kMButtonDown);
    case kXButtonDown:
    case kXButtonUp:
      return ProcessMouse(platform::kKeyExtraButton, type == kXButtonDown);
    case kMouseWheel:
      // A turn of the wheel arrives as one message with no release, so both halves are made here.
      // Otherwise a joystick button assigned to the wheel would stay down.
      for (const bool pressed : {true, false}) {
        ProcessMouse(message.code >= 0 ? kMouseWheelForward : kMouseWheelBackward, pressed);
      }
      return true;
    case kMouseLeave:
      return ReleaseButtonsOnLeave();
    case kJoystick:
      PollJoystick(message.code, message.joystick);
      return true;
    default:
      return false;
  }
}

void EInputFilter::ReleaseEverything() {
  button_states_.ReleaseAll();
  modifier_state_ = 0;
}

bool EInputFilter::ProcessKey(int32_t code, bool pressed) {
  if (HasFlag(kFilterContextKey)) {
    // A modifier key is passed on without the extra bits and only refreshes the state. Other keys
    // get the bits added, so the same key with and without Control can have different assignments.
    if (IsModifierKey(code)) {
      modifier_state_ = GetModifierState();
    } else {
      code |= modifier_state_;
    }
  }
  return ProcessInputKey({kDeviceKeyboard, 0, code}, pressed);
}

bool EInputFilter::ProcessMouse(int32_t code, bool pressed) {
  return ProcessInputKey({kDeviceMouse, 0, code}, pressed);
}

// Without the capture, the window would never hear these buttons go up.
bool EInputFilter::ReleaseButtonsOnLeave() {
  const EWindow* window = window_;
  if (window == nullptr || window->HasCapture()) return false;
  // Both calls are made before the results are combined; inside the || the second would be skipped
  // whenever the first returned true.
  const bool left = ProcessMouse(platform::kKeyLeftButton, false);
  const bool right = ProcessMouse(platform::kKeyRightButton, false);
  return left || right;
}

// The mouse as a joystick, and the joysticks as a mouse

void EInputFilter::ProcessMouseAsJoystick(Point position) {
  const JoyMouse joy_mouse = GetJoyMouse();
  const Point offset = position - joy_mouse.base;
  const int32_t rest_x = EmitSteps(offset.x, joy_mouse.threshold, kJoyLeft, kJoyRight);
  const int32_t rest_y = EmitSteps(offset.y, joy_mouse.threshold, kJoyUp, kJoyDown);
  // With the base at (320, 160) and a threshold of 16, a pointer at (360, 150) is off by (40,
  // -10). That gives two taps to the right, and the pointer goes to (328, 150). The remainder is
  // kept so that slow movement adds up. The message caused by this move yields no further step,
  // which ends the exchange.
  if (Point{rest_x, rest_y} != offset) PlaceCursor({rest_x, rest_y});
}

// Taps a direction once for each whole `threshold` in `offset`, and gives what is left over.
int32_t EInputFilter::EmitSteps(int32_t offset, int32_t threshold, JoystickCode back,
                                JoystickCode forward) {
  const EInputKey direction{kDeviceJoystick, 0, offset < 0 ? back : forward};
  // Widened first, because the lowest 32-bit number has no positive counterpart in 32 bits.
  const int64_t steps = std::min(std::abs(int64_t{offset}), kMaxMouseOffset) / threshold;
  for (int64_t step = 0; step < steps; ++step) {
    ProcessInputKey(direction, true);
    ProcessInputKey(direction, false);
  }
  // The remainder keeps the sign of the offset: -40 with a threshold of 16 leaves -8, still on the
  // same side of the base.
  return offset % threshold;
}

void EInputFilter::PlaceCursor(Point offset_from_base) const {
  Point point = GetJoyMouse().base + offset_from_base;
  // With a sprite, the base point is in the coordinates of its image and has to be brought into
  // the client area first.
  if (const WindowSpriteHook* sprite = window_sprite_) point = sprite->ImageToClient(point);
  if (const EWindow* window = window_) EWindow::SetCursorPos(window->ClientToScreen(point));
}

void EInputFilter::MoveCursorWithSticks() const {
  // With kFilterJoyMouse also set, the pointer's movement would come back as joystick input and
  // drive itself.
  if (!HasFlag(kFilterStickMouse) || HasFlag(kFilterJoyMouse)) return;
  Point movement;
  // All devices add up: two that push right move the pointer 4 pixels per tick, and two that push
  // against each other leave it where it is.
  for (int32_t device = 0; device < button_states_.DeviceCount(); ++device) {
    const auto push = [&](JoystickCode code) {
      return button_states_.IsDown(device, code) ? kStickMousePixelsPerTick : 0;
    };
    movement = movement + Point{push(kJoyRight) - push(kJoyLeft), push(kJoyDown) - push(kJoyUp)};
  }
  if (movement != Point{}) EWindow::SetCursorPos(EWindow::GetCursorPos() + movement);
}

// Real joysticks

void EInputFilter::PollJoystick(int32_t index, const platform::JoystickState& state) {
  if (static_cast<size_t>(index) >= joysticks_.size()) return;
  // This only cleans the reported axes; a direction needs a larger lean. At the default threshold,
  // 0.005 becomes 0, while 0.05 stays as an axis value but presses no direction.
  const auto deaden = [dead_zone = joystick_threshold_.load()](float value) {
    return std::abs(value) < dead_zone ? 0 : value;
  };
  const StickAxes axes{deaden(state.x), deaden(state.y), deaden(state.z), deaden(state.r)};

  // The first hardware button lands on kJoyFirstButton, and bits beyond the last code are dropped.
  // The directions are filled in afterwards.
  std::bitset<kJoyCodeCount> down = uint64_t{state.buttons} << kJoyFirstButton;
  down[kJoyLeft] = axes.x < -kDirectionThreshold;
  down[kJoyRight] = axes.x > kDirectionThreshold;
  down[kJoyUp] = axes.y < -kDirectionThreshold;
  down[kJoyDown] = axes.y > kDirectionThreshold;

  std::unique_lock lock(lock_);
  joysticks_[index].position = axes;
  // Stores the new state and keeps the bits that differ from the old one, so a button that is held
  // gives one press however often the joystick is polled.
  const std::bitset<kJoyCodeCount> changed = down ^ std::exchange(joysticks_[index].down, down);
  // ProcessInputKey() may call out to the window and the sprite, so the lock must be free by then.
  lock.unlock();

  const auto report = [&](int32_t code) {
    if (changed[code]) ProcessInputKey({kDeviceJoystick, index, code}, down[code]);
  };
  for (const JoystickCode direction : {kJoyLeft, kJoyRight, kJoyUp, kJoyDown}) report(direction);
  for (int32_t button = kJoyFirstButton; button < kJoyCodeCount; ++button) report(button);
}

}  // namespace pimora
