/*
 * Starts and ends SDL's subsystems under one mutex. SDL counts the starts, so each successful one
 * needs its own end.
 */
#include "platform/modules/desktop/sdl_start.h"

#include <SDL.h>

#include <mutex>

namespace pimora::platform::sdl {
namespace {

constinit std::mutex subsystem_mutex;

}  // namespace

bool StartSubsystem(uint32_t subsystem) {
  const std::scoped_lock lock(subsystem_mutex);
  // SDL installs handlers for SIGINT and SIGTERM while starting, so the hint has to come first.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(subsystem) == 0;
}

void EndSubsystem(uint32_t subsystem) {
  const std::scoped_lock lock(subsystem_mutex);
  SDL_QuitSubSystem(subsystem);
}

}  // namespace pimora::platform::sdl
