/*
 * Opens joysticks on demand and folds SDL's events into a state kept per slot. Open() fills the
 * slot of a device index, and Apply() later looks the slot up by SDL's instance id, so events of
 * joysticks not opened here are ignored.
 */
#include "platform/modules/desktop/joysticks.h"

#include <algorithm>

#include "platform/modules/desktop/sdl_start.h"

namespace pimora::platform::sdl {
namespace {

constexpr int kButtonCount = 32;

// Axes past the fourth are ignored. The range is uneven: -32768 / 32767 falls just below -1 and is
// raised to it.
void SetAxis(JoystickState& state, size_t axis, int16_t value) {
  const std::array axes = {&state.x, &state.y, &state.z, &state.r};
  if (axis >= axes.size()) return;
  *axes[axis] = std::max(-1.0F, static_cast<float>(value) / SDL_JOYSTICK_AXIS_MAX);
}

void SetButton(JoystickState& state, int button, bool down) {
  // Shifting a 32-bit value by 32 or more is undefined.
  if (button >= kButtonCount) return;
  const uint32_t bit = 1U << button;
  state.buttons = down ? state.buttons | bit : state.buttons & ~bit;
}

}  // namespace

bool Joysticks::Open(int32_t index) {
  if (index < 0 || index >= kCount) return false;
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && !StartSubsystem(SDL_INIT_JOYSTICK)) {
    return false;
  }
  Device& device = devices_[static_cast<size_t>(index)];
  // Device indices can shift when a joystick is unplugged, so this device may already be open in
  // the other slot.
  if (device.handle == nullptr && index < SDL_NumJoysticks() &&
      Find(SDL_JoystickGetDeviceInstanceID(index)) == nullptr) {
    device = {SDL_JoystickOpen(index), {}};
  }
  return device.handle != nullptr;
}

std::optional<int32_t> Joysticks::Apply(const SDL_Event& event) {
  Device* device = nullptr;
  switch (event.type) {
    case SDL_JOYAXISMOTION:
      device = Find(event.jaxis.which);
      if (device != nullptr) SetAxis(device->state, event.jaxis.axis, event.jaxis.value);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      device = Find(event.jbutton.which);
      if (device != nullptr) {
        SetButton(device->state, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
      }
      break;
    case SDL_JOYDEVICEREMOVED:
      device = Find(event.jdevice.which);
      if (device != nullptr) {
        // `device` still points at the slot once it is cleared, so the change is reported to the
        // caller.
        SDL_JoystickClose(device->handle);
        *device = {};  // Releases whatever was held.
      }
      break;
    default:
      break;
  }
  if (device == nullptr) return std::nullopt;
  return static_cast<int32_t>(device - devices_.data());
}

Joysticks::Device* Joysticks::Find(SDL_JoystickID id) {
  for (Device& device : devices_) {
    if (device.handle != nullptr && SDL_JoystickInstanceID(device.handle) == id) return &device;
  }
  return nullptr;
}

}  // namespace pimora::platform::sdl
