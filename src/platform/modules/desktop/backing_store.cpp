/*
 * Keeps the frame in `pixels_`, a view of either SDL's window surface or `own_pixels_`. Attach()
 * and Detach() switch the memory behind that view, Lock() gives it out for drawing, and Present()
 * shows an area with the overlays on top. The public methods take `mutex_` themselves, and the
 * private ones count on it being held.
 */
#include "platform/modules/desktop/backing_store.h"

#include <algorithm>
#include <utility>

#include "platform/modules/desktop/surface.h"

namespace pimora::platform::sdl {
namespace {

void Copy(const PixelView& source, const Box& area, const PixelView& target, Point position) {
  for (int32_t row = 0; row < area.height; ++row) {
    std::copy_n(source.Row(area.y + row) + area.x, area.width,
                target.Row(position.y + row) + position.x);
  }
}

Picture CopyOut(const PixelView& source, const Box& area) {
  Picture copy(area.Extent());
  if (!area.IsEmpty()) Copy(source, area, copy.View(), {});
  return copy;
}

}  // namespace

void BackingStore::Attach(SDL_Window* window) {
  const std::lock_guard lock(mutex_);
  Size size;
  SDL_GetWindowSize(window, &size.width, &size.height);

  // SDL may replace the surface even when the size ends up as it was.
  Picture kept = size == pixels_.size ? CopyOut(pixels_, Box::At({}, size)) : Picture(size);
  window_ = window;
  // Asking for the surface may free the old one, into which `pixels_` can still point, so the
  // pixels had to be copied out before this.
  surface_ = SDL_GetWindowSurface(window);
  if (surface_ != nullptr && surface_->format->format == SDL_PIXELFORMAT_RGB888 &&
      Size{surface_->w, surface_->h} == size) {
    own_pixels_ = {};
    pixels_ = {static_cast<uint32_t*>(surface_->pixels), size, surface_->pitch};
    Copy(kept.View(), Box::At({}, size), pixels_, {});
  } else {
    own_pixels_ = std::move(kept);
    pixels_ = own_pixels_.View();
  }
}

void BackingStore::Detach() {
  const std::lock_guard lock(mutex_);
  // The copy is finished before the assignment, so this also works when `pixels_` already views
  // `own_pixels_`.
  own_pixels_ = CopyOut(pixels_, Box::At({}, pixels_.size));
  pixels_ = own_pixels_.View();
  window_ = nullptr;
  surface_ = nullptr;
}

Canvas BackingStore::Lock() {
  std::unique_lock lock(mutex_);
  // The lock travels with the canvas, so Present() and Snapshot() wait until it is let go.
  return {pixels_, std::move(lock)};
}

void BackingStore::Present(const Box& area) {
  const std::lock_guard lock(mutex_);
  const Box visible = area.Intersect(Box::At({}, pixels_.size));
  if (visible.IsEmpty() || surface_ == nullptr) return;

  Box covered;
  for (const auto& [layer, overlay] : overlays_) {
    covered = covered.Union(Box::At(overlay.position, overlay.picture.size).Intersect(visible));
  }
  Picture beneath = CopyOut(pixels_, covered);
  // The overlays go into the frame itself, and the copy puts the frame back before the lock is
  // released; otherwise later drawing would build on them.
  PaintOverlays(pixels_, covered);
  Flush(visible);
  Copy(beneath.View(), Box::At({}, beneath.size), pixels_, covered.Origin());
}

void BackingStore::Flush(const Box& area) {
  SDL_Rect rect = ToSdlRect(area);
  // Pixels of our own are not what SDL shows, so they are first blitted to the surface.
  if (!own_pixels_.pixels.empty()) {
    SDL_Rect target = rect;
    SDL_BlitSurface(WrapPicture(own_pixels_, SDL_PIXELFORMAT_RGB888).get(), &rect, surface_,
                    &target);
  }
  // This fails only when a new size is on its way, and that repaints everything.
  SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
}

Picture BackingStore::Snapshot() {
  const std::lock_guard lock(mutex_);
  const Box whole = Box::At({}, pixels_.size);
  Picture snapshot = CopyOut(pixels_, whole);
  PaintOverlays(snapshot.View(), whole);
  return snapshot;
}

Box BackingStore::SetOverlay(OverlayLayer layer, Point position, Picture picture) {
  const std::lock_guard lock(mutex_);
  Overlay& overlay = overlays_[layer];
  const Box before = Box::At(overlay.position, overlay.picture.size);
  // A removed overlay keeps its entry with an empty picture, which the painting skips. Nothing is
  // presented here; that is left to the caller, with the box returned.
  overlay = {position, std::move(picture)};
  return before.Union(Box::At(position, overlay.picture.size));
}

void BackingStore::PaintOverlays(const PixelView& target, const Box& area) {
  for (auto& [layer, overlay] : overlays_) {
    const Box shown = Box::At(overlay.position, overlay.picture.size).Intersect(area);
    if (shown.IsEmpty()) continue;
    // The part to copy is counted from the overlay's own corner: an overlay at x = 10 that is
    // shown from x = 15 is read from its column 5.
    Copy(overlay.picture.View(), Box::At(shown.Origin() - overlay.position, shown.Extent()), target,
         shown.Origin());
  }
}

}  // namespace pimora::platform::sdl
