// One input, whatever device it came from. The same record is a raw input, either side of a key
// assignment, and a queued event.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace pimora {

// Scripts pass these as numbers.
enum InputDevice : int32_t {
  kDeviceKeyboard = 0,
  kDeviceMouse = 1,
  kDeviceJoystick = 2,
  kDeviceCommand = 3,
};

enum JoystickCode : int32_t {
  kJoyUp = 0,
  kJoyDown = 1,
  kJoyLeft = 2,
  kJoyRight = 3,
  kJoyFirstButton = 4,
  kJoyCodeCount = 36,
};

// Mouse codes are the buttons' virtual keys, and these two.
inline constexpr int32_t kMouseWheelForward = 40;
inline constexpr int32_t kMouseWheelBackward = 38;

struct EInputKey {
  int32_t device = kDeviceKeyboard;
  int32_t deviceNumber = 0;  // Of a joystick.
  int32_t code = 0;
  std::u16string command = {};  // Of the command device.

  // The tidy check misreads the comparison with 0 that a defaulted <=> implies.
  // NOLINTBEGIN(modernize-use-nullptr)
  friend auto operator<=>(const EInputKey&, const EInputKey&) = default;
  // NOLINTEND(modernize-use-nullptr)
};

}  // namespace pimora
