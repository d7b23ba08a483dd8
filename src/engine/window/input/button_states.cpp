/*
 * Keeps one row of buttons for each virtual joystick, with every access under one mutex. Reset()
 * decides how many rows there are; until it is called no device exists, and each query gives an
 * idle button. Queries go through Read(), which checks both indices and returns a copy, so nothing
 * refers into the table once the lock is released.
 */
#include "engine/window/input/button_states.h"

#include <algorithm>

namespace pimora {
namespace {

bool IsCode(int32_t code) { return code >= 0 && code < kJoyCodeCount; }

}  // namespace

void ButtonStates::Reset(int32_t device_count) {
  const std::lock_guard lock(mutex_);
  rows_.assign(std::clamp(device_count, 0, kMaxDevices), {});
}

int32_t ButtonStates::DeviceCount() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int32_t>(rows_.size());
}

void ButtonStates::Update(int32_t device, int32_t code, bool pressed) {
  const std::lock_guard lock(mutex_);
  if (!HasDevice(device) || !IsCode(code)) return;
  Button& button = rows_[device][code];
  button.down = pressed;
  // Each report of a press counts, even if the button was already down.
  if (pressed) ++button.presses;
}

void ButtonStates::ReleaseAll() {
  const std::lock_guard lock(mutex_);
  for (auto& row : rows_) {
    for (Button& button : row) button.down = false;
  }
}

ButtonStates::Button ButtonStates::Read(int32_t device, int32_t code) const {
  const std::lock_guard lock(mutex_);
  return HasDevice(device) && IsCode(code) ? rows_[device][code] : Button{};
}

bool ButtonStates::IsDown(int32_t device, int32_t code) const { return Read(device, code).down; }

int32_t ButtonStates::PressCount(int32_t device, int32_t code) const {
  // The count has 31 bits, so it fits without a sign; after 2147483647 it wraps to 0.
  return static_cast<int32_t>(Read(device, code).presses);
}

bool ButtonStates::ClearPressCount(int32_t device, int32_t code) {
  const std::lock_guard lock(mutex_);
  if (!HasDevice(device)) return false;
  if (IsCode(code)) {
    rows_[device][code].presses = 0;
  } else {
    for (Button& button : rows_[device]) button.presses = 0;
  }
  return true;
}

}  // namespace pimora
