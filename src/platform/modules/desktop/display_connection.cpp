/*
 * Gives the socket of the X11 connection that SDL uses for the window; with other video drivers
 * the answer is -1.
 */
#include "platform/modules/desktop/display_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace pimora::platform::sdl {

int FindDisplayDescriptor([[maybe_unused]] SDL_Window* window) {
#ifdef SDL_VIDEO_DRIVER_X11
  SDL_SysWMinfo info{};
  // SDL checks this version before it fills in the rest.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#endif
  return -1;
}

}  // namespace pimora::platform::sdl
