// Kept apart because the window system's headers define names that clash with ours.
#pragma once

struct SDL_Window;

namespace pimora::platform::sdl {

// The descriptor of the connection over which `window`'s events arrive, or -1.
int FindDisplayDescriptor(SDL_Window* window);

}  // namespace pimora::platform::sdl
