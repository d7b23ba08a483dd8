/*
 * Holds what the stereo views have in common: turning the caller's buffer descriptions into
 * readable images, copying them into a view's own images, and choosing where the result goes.
 * ReadEyes() checks a frame before its pixels are used, and CopyInto() and ShowInWindow() do the
 * drawing. The setters take the view's recursive lock, so they may also be called between
 * BeginView() and EndView() on the same thread.
 */
#include "engine/window/stereo/stereo_view.h"

#include "engine/window/window.h"
#include "image/raster/draw_context.h"

namespace pimora {

EViewBufferInfo FillViewBufferInfo(const PIXImageBuffer& image) {
  return {EViewBufferInfo::kHasPixels | EViewBufferInfo::kHasSubRectangle, image,
          Box::From(image.Bounds())};
}

std::optional<PIXImageBuffer> MakeBufferView(const EViewBufferInfo& info) {
  if ((info.flags & EViewBufferInfo::kHasPixels) == 0 || info.image.first_line == nullptr) {
    return std::nullopt;
  }
  PIXImageBuffer view = info.image;
  view.format &= ~(kImageAlpha | kImageTransparentIndex | kImageDoubleWidth);  // A frame is opaque.
  if ((info.flags & EViewBufferInfo::kHasSubRectangle) == 0) return view;
  return CreateSubImage(view, info.sub_rectangle);
}

ZAMError EStereoView::AttachWindow(EWindow* window) {
  const std::lock_guard lock(lock_);
  window_ = window;
  return zamErrSuccess;
}

ZAMError EStereoView::DetachWindow() {
  const std::lock_guard lock(lock_);
  window_ = nullptr;
  return zamErrSuccess;
}

ZAMError EStereoView::SetDestinationRect(const Box& destination) {
  const std::lock_guard lock(lock_);
  destination_ = destination;
  return zamErrSuccess;
}

std::optional<EStereoView::EyePair> EStereoView::ReadEyes(
    std::span<const EViewBufferInfo> buffers) {
  // With one buffer, front() and back() are the same element, which is how a flat picture reaches
  // both eyes.
  if (buffers.empty() || buffers.size() > 2) return std::nullopt;
  const std::optional<PIXImageBuffer> right = MakeBufferView(buffers.front());
  const std::optional<PIXImageBuffer> left = MakeBufferView(buffers.back());
  if (!right || !left || right->Dimensions().IsEmpty() || left->Dimensions().IsEmpty()) {
    return std::nullopt;
  }
  return EyePair{*right, *left};
}

bool EStereoView::CopyInto(const PIXImageBuffer& target, Point position,
                           const PIXImageBuffer& image) {
  OXN_DRAW_CONTEXT context;
  return context.SetTarget(&target).Succeeded() &&
         context.DrawImage({.x = position.x, .y = position.y, .image = &image});
}

Box EStereoView::DestinationFor(Size natural_size) const {
  // Without a destination set, a 640 by 480 image gets the box 0, 0, 640, 480 and so is shown
  // unscaled.
  return destination_.value_or(Box{0, 0, natural_size.width, natural_size.height});
}

ZAMError EStereoView::ShowInWindow(const PIXImageBuffer& image, const Box& destination) const {
  // The engine window may be attached while its native window does not exist yet or is already
  // destroyed, so both are tested.
  if (window_ == nullptr || !window_->IsWindow()) return kViewNotReady;
  const Size size{destination.width, destination.height};
  WindowDC device = window_->GetDC();
  return DrawImageBufferToDC(device, image, {destination.x, destination.y}, &size);
}

}  // namespace pimora
