// The first two joysticks of the machine. Belongs to the video thread.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>

#include "platform/desktop/window_event.h"

namespace pimora::platform::sdl {

class Joysticks {
 public:
  static constexpr int32_t kCount = 2;

  // Once open, a joystick stays open until it is unplugged.
  bool Open(int32_t index);

  // Follows one SDL event and tells which joystick it changed, if any.
  std::optional<int32_t> Apply(const SDL_Event& event);

  const JoystickState& State(int32_t index) const {
    return devices_[static_cast<size_t>(index)].state;
  }

 private:
  struct Device {
    SDL_Joystick* handle = nullptr;
    JoystickState state;
  };

  Device* Find(SDL_JoystickID id);

  std::array<Device, kCount> devices_;
};

}  // namespace pimora::platform::sdl
