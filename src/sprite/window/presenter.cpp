#include "sprite/window/presenter.h"

#include "base/diagnostics/trace.h"
#include "engine/window/draw_image.h"
#include "engine/window/stereo/stereo_view.h"
#include "engine/window/window_dc.h"

namespace pimora {
namespace {

bool CanScale(Size image, const Box& destination) {
  return image.width > 1 && image.height > 1 && destination.width > 0 && destination.height > 0;
}

int32_t Rescale(int32_t value, int32_t numerator, int32_t denominator) {
  return SaturateCoordinate(int64_t{value} * numerator / denominator);
}

// Puts the last source pixel on the last pixel of the destination, so that no edge fades.
float StretchFactor(int32_t from, int32_t to) {
  return from > 1 && to > 1 ? static_cast<float>(to - 1) / static_cast<float>(from - 1)
                            : static_cast<float>(to) / static_cast<float>(from);
}

bool Succeeded(ZAMError result, const char* step) {
  if (result.Failed()) zamDebugTrace("Failed to I3DImageView::%s\n", step);
  return result.Succeeded();
}

}  // namespace

Point ViewMapping::ClientToImage(Point point) const {
  if (!destination) return point;
  point = point - Point{destination->x, destination->y};
  if (!CanScale(image_size, *destination)) return point;
  return {Rescale(point.x, image_size.width, destination->width),
          Rescale(point.y, image_size.height, destination->height)};
}

Point ViewMapping::ImageToClient(Point point) const {
  if (!destination) return point;
  if (CanScale(image_size, *destination)) {
    point = {Rescale(point.x, destination->width, image_size.width),
             Rescale(point.y, destination->height, image_size.height)};
  }
  return point + Point{destination->x, destination->y};
}

Rect ViewMapping::AffectedClientArea(const Rect& rect) const {
  Point first = rect.Corner();
  Point last = Point{rect.right, rect.bottom} + Point{1, 1};
  if (destination) {
    // Smoothing blends each pixel into its neighbours, however large they are shown.
    first = ImageToClient(first - Point{1, 1}) - Point{1, 1};
    last = ImageToClient(last + Point{1, 1}) + Point{1, 1};
  }
  return {first.x, first.y, last.x, last.y};
}

void Presenter::Present(WindowDC& dc, const PIXImageBuffer& image,
                        const std::optional<Box>& destination) {
  const Box whole = Box::From(image.Bounds());
  const Box place = destination.value_or(whole);
  if (place.ToRect().IsEmpty()) return;

  const bool same_size = place.width == whole.width && place.height == whole.height;
  if (same_size) stretched_ = nullptr;
  if (!same_size && Stretch(dc, image, place)) {
    dc.DrawPixels(*stretched_, Box::From(stretched_->Bounds()), place);
  } else {
    dc.DrawPixels(image, whole, place);
  }
}

bool Presenter::Stretch(const WindowDC& dc, const PIXImageBuffer& image, const Box& destination) {
  const Size size = {destination.width, destination.height};
  if (!stretched_ || stretched_->Dimensions() != size) stretched_ = CreateUprightImage(size);
  if (!stretched_) return false;

  const AffineAxes axes = {.m0 = StretchFactor(image.width, size.width),
                           .m3 = StretchFactor(image.height, size.height)};
  for (const Rect& clip : dc.Clip()) {
    const Rect area =
        clip.Translated(-Point{destination.x, destination.y}).Intersection(stretched_->Bounds());
    if (area.IsEmpty()) continue;
    if (stretch_context_.SetTarget(stretched_.get(), &area).Failed()) return false;
    if (!stretch_context_.DrawImage({.flags = kDrawSmooth, .image = &image, .matrix = &axes})) {
      return false;
    }
  }
  return true;
}

bool Presenter::PresentStereo(I3DImageView& view, const PIXImageBuffer& first_eye,
                              const PIXImageBuffer* second_eye) {
  const EViewBufferInfo eyes[] = {FillViewBufferInfo(first_eye),
                                  second_eye ? FillViewBufferInfo(*second_eye) : EViewBufferInfo{}};
  const auto buffers = std::span(eyes).first(second_eye != nullptr ? 2 : 1);

  view.BeginView();
  const bool shown = Succeeded(view.DrawBuffer(kViewCompleteFrame, {}, buffers), "DrawBuffer") &&
                     Succeeded(view.PrepareView(), "PrepareView") && view.PresentView().Succeeded();
  view.EndView();
  return shown;
}

}  // namespace pimora
