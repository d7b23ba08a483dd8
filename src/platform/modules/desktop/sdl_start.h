// Private to the platform layer. SDL's subsystems share counts that it does not guard, and audio
// starts on another thread than video, so all of them start and end here.
#pragma once

#include <cstdint>

namespace pimora::platform::sdl {

bool StartSubsystem(uint32_t subsystem);
void EndSubsystem(uint32_t subsystem);

}  // namespace pimora::platform::sdl
