/*
 * Weaves two eye images into a composite of the destination's size, giving alternate rows or
 * columns to each eye. SetViewSize sizes the eye images and SetDestinationRect the composite; both
 * must succeed before DrawBuffer accepts a frame. DrawBuffer composes a complete true-colour frame
 * at once, or else stores the eyes and a dirty rectangle for PrepareView. PresentView shows the
 * composite. Which lines belong to the right eye is worked out again whenever the window, the
 * sizes or the position change.
 */
#include "engine/window/stereo/interleaved_view.h"

#include <algorithm>
#include <utility>

#include "engine/window/draw_image.h"
#include "engine/window/window.h"
#include "image/raster/draw_context.h"

namespace pimora {
namespace {

constexpr int kFractionBits = 16;
constexpr int64_t kOne = int64_t{1} << kFractionBits;

// `to` / `from` in 16.16. Images are never empty.
int64_t FixedRatio(int32_t to, int32_t from) { return to * kOne / from; }

// Returns `from` or the number after it: 5 with parity 0 gives 6, and 4 stays 4. The result may
// lie past the end of an area, and the loops in ComposeEye then do nothing.
int32_t FirstWithParity(int32_t from, int32_t parity) { return from + ((from ^ parity) & 1); }

void Resize(ImageRef& image, Size size) {
  if (!image || image->Dimensions() != size) image = CreateUprightImage(size);
}

}  // namespace

ZAMError EInterleavedView::AttachWindow(EWindow* window) {
  const std::lock_guard lock(lock_);
  window_ = window;
  UpdateParity();
  return zamErrSuccess;
}

std::optional<intptr_t> EInterleavedView::FilterMessage(const WindowMessage& message) {
  if (message.type != MessageType::kMove) return std::nullopt;
  const std::lock_guard lock(lock_);
  const int32_t before = right_parity_;
  UpdateParity();
  // A move by an even distance keeps each line on the same eye, so only a flipped parity asks for
  // a repaint.
  if (right_parity_ != before && window_ != nullptr) window_->InvalidateRect(nullptr, false);
  return std::nullopt;
}

// The caller must hold lock_. Only the corner of the destination matters here, so the size passed
// to DestinationFor is left empty.
void EInterleavedView::UpdateParity() {
  const Box destination = DestinationFor({});
  Point corner{destination.x, destination.y};
  if (window_ != nullptr) corner = window_->ClientToScreen(corner);
  right_parity_ = ((by_rows_ ? corner.y : corner.x) & 1) ^ (swap_eyes_ ? 1 : 0);
}

ZAMError EInterleavedView::SetViewSize(Size size) {
  const std::lock_guard lock(lock_);
  Resize(right_eye_, size);
  Resize(left_eye_, size);
  UpdateParity();
  return SuccessIf(right_eye_ && left_eye_);
}

ZAMError EInterleavedView::SetDestinationRect(const Box& destination) {
  const std::lock_guard lock(lock_);
  destination_ = destination;
  Resize(composite_, {destination.width, destination.height});
  UpdateParity();
  return SuccessIf(static_cast<bool>(composite_));
}

ZAMError EInterleavedView::DrawBuffer(uint32_t flags, Point position,
                                      std::span<const EViewBufferInfo> buffers) {
  const std::lock_guard lock(lock_);
  const std::optional<EyePair> eyes = ReadEyes(buffers);
  if (!eyes) return kViewBadBuffers;
  if (!composite_ || !right_eye_ || !left_eye_) return kViewNotReady;
  if (buffers.size() == 1) return DrawPlain(position, eyes->right);

  const Rect right_area = Rect::At(position, eyes->right.Dimensions());
  const Rect left_area = Rect::At(position, eyes->left.Dimensions());
  const bool true_color = eyes->right.bits_per_pixel >= 24 && eyes->left.bits_per_pixel >= 24;
  // The flags must equal this value exactly; an extra bit sends the frame through the eye images.
  // ComposeEye reads only pixels of three or four bytes, so both eyes need at least 24 bits.
  if (flags == kViewCompleteFrame && true_color) {
    ComposeEye(right_parity_, eyes->right, position, right_area);
    ComposeEye(right_parity_ ^ 1, eyes->left, position, left_area);
    return zamErrSuccess;
  }
  // Only an eye that was copied adds to the dirty area. The call reports success even if neither
  // was.
  if (CopyInto(*right_eye_, position, eyes->right)) dirty_ = dirty_.Union(right_area);
  if (CopyInto(*left_eye_, position, eyes->left)) dirty_ = dirty_.Union(left_area);
  return zamErrSuccess;
}

ZAMError EInterleavedView::DrawPlain(Point position, const PIXImageBuffer& image) const {
  if (composite_->Dimensions() == right_eye_->Dimensions()) {
    return SuccessIf(CopyInto(*composite_, position, image));
  }
  // The picture is given at the size of the view but drawn at that of the composite: an eye image
  // 640 wide and a composite 1280 wide give a factor of 2.
  const AffineAxes scale{
      .m0 = static_cast<float>(composite_->width) / static_cast<float>(right_eye_->width),
      .m3 = static_cast<float>(composite_->height) / static_cast<float>(right_eye_->height)};
  OXN_DRAW_CONTEXT context;
  RETURN_IF_ERROR(context.SetTarget(composite_.get()));
  return SuccessIf(
      context.DrawImage({.x = position.x, .y = position.y, .image = &image, .matrix = &scale}));
}

ZAMError EInterleavedView::PrepareView() {
  const std::lock_guard lock(lock_);
  // Taken before the images are checked, so the area is forgotten even when the view is not ready.
  const Rect dirty = std::exchange(dirty_, {});
  if (dirty.IsEmpty()) return zamErrSuccess;
  if (!composite_ || !right_eye_ || !left_eye_) return kViewNotReady;
  ComposeEye(right_parity_, *right_eye_, {}, dirty);
  ComposeEye(right_parity_ ^ 1, *left_eye_, {}, dirty);
  return zamErrSuccess;
}

Rect EInterleavedView::ScaleToComposite(const Rect& eye_area) const {
  // The scale is rounded down, so computing this case could miss the last line.
  if (eye_area.Contains(right_eye_->Bounds())) return composite_->Bounds();

  const Rect inside = eye_area.Intersection(right_eye_->Bounds());
  if (inside.IsEmpty()) return {};
  const int64_t scale_x = FixedRatio(composite_->width, right_eye_->width);
  const int64_t scale_y = FixedRatio(composite_->height, right_eye_->height);
  // The start is rounded down and the end up, so no composite line that an eye pixel touches is
  // missed. When 640 columns become 1280, eye column 10 covers composite columns 20 to 21.
  const auto first = [](int64_t edge, int64_t scale) {
    return static_cast<int32_t>(edge * scale / kOne);
  };
  const auto last = [](int64_t edge, int64_t scale) {
    return static_cast<int32_t>(((edge + 1) * scale + kOne - 1) / kOne - 1);
  };
  return Rect{first(inside.left, scale_x), first(inside.top, scale_y), last(inside.right, scale_x),
              last(inside.bottom, scale_y)}
      .Intersection(composite_->Bounds());
}

// Walks the composite's lines and fetches the nearest source pixel for each. Only lines of the
// given parity are written, so two calls with opposite parities fill an area without overwriting
// each other.
void EInterleavedView::ComposeEye(int32_t parity, const PIXImageBuffer& source, Point origin,
                                  const Rect& eye_area) const {
  const Rect area = ScaleToComposite(eye_area);
  const int64_t step_x = FixedRatio(right_eye_->width, composite_->width);
  const int64_t step_y = FixedRatio(right_eye_->height, composite_->height);
  const int32_t top = by_rows_ ? FirstWithParity(area.top, parity) : area.top;
  const int32_t left = by_rows_ ? area.left : FirstWithParity(area.left, parity);
  const ptrdiff_t pixel_bytes = source.bits_per_pixel / 8;
  // Goes from a composite position back to an index in the source. With a step of one half, column
  // 21 falls on eye column 10, and an origin of 4 makes that source column 6. The clamp keeps
  // areas that were rounded outwards inside the source.
  const auto nearest = [](int64_t fixed, int32_t start, int32_t length) {
    return std::clamp<int64_t>((fixed >> kFractionBits) - start, 0, length - 1);
  };

  for (int32_t y = top; y <= area.bottom; y += by_rows_ ? 2 : 1) {
    const uint8_t* line = source.Line(nearest(y * step_y, origin.y, source.height));
    uint8_t* target = composite_->Line(y);
    for (ptrdiff_t x = left; x <= area.right; x += by_rows_ ? 1 : 2) {
      const uint8_t* sample = line + nearest(x * step_x, origin.x, source.width) * pixel_bytes;
      // The composite takes four bytes a pixel whatever the source has, so a 24-bit sample is
      // widened here.
      StorePixel32(target + x * 4, pixel_bytes == 4 ? LoadPixel32(sample) : LoadPixel24(sample));
    }
  }
}

ZAMError EInterleavedView::PresentView() {
  const std::lock_guard lock(lock_);
  if (!composite_) return kViewNotReady;
  return ShowInWindow(*composite_, DestinationFor(composite_->Dimensions()));
}

}  // namespace pimora
