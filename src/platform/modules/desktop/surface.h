// Small bridges between our pictures and boxes and SDL's.
#pragma once

#include <SDL.h>

#include <memory>

#include "platform/desktop/picture.h"

namespace pimora::platform::sdl {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A surface over the picture's own pixels, which SDL only reads.
inline SurfacePtr WrapPicture(const Picture& picture, uint32_t format) {
  return SurfacePtr(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture.pixels.data()),
                                                       picture.size.width, picture.size.height, 32,
                                                       picture.size.width * 4, format));
}

inline SDL_Rect ToSdlRect(const Box& box) { return {box.x, box.y, box.width, box.height}; }

}  // namespace pimora::platform::sdl
