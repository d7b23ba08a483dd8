// The pixels behind a window's client area, and the overlays in front of them.
//
// Whenever it can, the store *is* SDL's window surface, so that a frame is copied once on its way
// to the screen. An overlay is therefore painted in only for the moment of presenting, and what it
// covered is put back afterwards. Lock() and Snapshot() serve any thread; the rest belongs to the
// video thread.
#pragma once

#include <SDL.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/desktop/window.h"

namespace pimora::platform::sdl {

class BackingStore {
 public:
  // Follows `window` to its present size and keeps the pixels if that has not changed.
  void Attach(SDL_Window* window);

  // Moves the pixels into memory of our own, for when the window's surface is about to go.
  void Detach();

  Canvas Lock();
  void Present(const Box& area);
  Picture Snapshot();

  // An empty picture removes the overlay. Gives the area that now looks different.
  Box SetOverlay(OverlayLayer layer, Point position, Picture picture);

 private:
  struct Overlay {
    Point position;
    Picture picture;
  };

  void PaintOverlays(const PixelView& target, const Box& area);
  void Flush(const Box& area);

  std::mutex mutex_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  Picture own_pixels_;  // Empty while the surface serves.
  PixelView pixels_;
  std::map<OverlayLayer, Overlay> overlays_;
};

}  // namespace pimora::platform::sdl
