// The virtual joysticks that scripts poll: for each device and code, whether it is down and how
// often it has been pressed. Any thread may use it. Devices and codes that do not exist read as
// idle and ignore changes.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/window/input/input_key.h"

namespace pimora {

class ButtonStates {
 public:
  static constexpr int32_t kMaxDevices = 4096;

  // All idle. The count is brought into 0 ... kMaxDevices.
  void Reset(int32_t device_count);
  int32_t DeviceCount() const;

  void Update(int32_t device, int32_t code, bool pressed);
  void ReleaseAll();

  bool IsDown(int32_t device, int32_t code) const;
  int32_t PressCount(int32_t device, int32_t code) const;
  // A code that does not exist stands for all of them. False when there is no such device.
  bool ClearPressCount(int32_t device, int32_t code);

 private:
  struct Button {
    uint32_t presses : 31 = 0;
    bool down : 1 = false;
  };

  bool HasDevice(int32_t device) const { return static_cast<size_t>(device) < rows_.size(); }
  Button Read(int32_t device, int32_t code) const;

  mutable std::mutex mutex_;
  std::vector<std::array<Button, kJoyCodeCount>> rows_;
};

}  // namespace pimora
