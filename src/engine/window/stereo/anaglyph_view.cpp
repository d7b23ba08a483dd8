/*
 * Mixes a right and a left eye image into one composite, taking blue and green from the right eye
 * and red from the left. DrawBuffer normally copies the eyes into two images of their own and
 * widens a dirty rectangle; PrepareView then mixes that rectangle, and PresentView shows the
 * composite. A direct draw mixes straight from the caller's buffers, and a single buffer is copied
 * unmixed. SetViewSize must succeed before anything can be drawn, and the public methods share the
 * state under one lock.
 */
#include "engine/window/stereo/anaglyph_view.h"

#include <array>
#include <utility>

#include "engine/window/draw_image.h"

namespace pimora {
namespace {

// Half of one channel and a quarter of each of the others.
constexpr int Weigh(int main, int other, int third) { return (main + (other + third) / 2) / 2; }

// Green counts half, blue and red a quarter each: green 200, blue 100 and red 50 give (200 + 75) /
// 2 = 137.
constexpr int Brightness(Pixel pixel) { return Weigh(GreenOf(pixel), BlueOf(pixel), RedOf(pixel)); }

template <AnaglyphMix kMix>
constexpr Pixel MixPixel(Pixel right, Pixel left) {
  if (kMix == kMixGrey) return PackBgra(Brightness(right), Brightness(right), Brightness(left), 0);
  const int blue = kMix == kMixColor ? BlueOf(right) : (GreenOf(right) + BlueOf(right)) / 2;
  return PackBgra(blue, GreenOf(right), Weigh(RedOf(left), BlueOf(left), GreenOf(left)), 0);
}

template <AnaglyphMix kMix>
void MixLine(uint8_t* target, const uint8_t* right, const uint8_t* left, size_t bytes) {
  for (size_t at = 0; at < bytes; at += sizeof(Pixel)) {
    StorePixel32(target + at, MixPixel<kMix>(LoadPixel32(right + at), LoadPixel32(left + at)));
  }
}

// Indexed by AnaglyphMix, so the order must follow the values of that enum.
constexpr std::array kLineMixers = {MixLine<kMixColor>, MixLine<kMixSoftenedBlue>,
                                    MixLine<kMixGrey>};

}  // namespace

void EAnaglyphView::SetAnaglyphMix(int32_t mix) {
  const std::lock_guard lock(lock_);
  mix_ = mix;
}

ZAMError EAnaglyphView::SetViewSize(Size size) {
  const std::lock_guard lock(lock_);
  composite_ = CreateUprightImage(size);
  right_eye_ = CreateUprightImage(size);
  left_eye_ = CreateUprightImage(size);
  dirty_ = {};
  if (composite_ && right_eye_ && left_eye_) return zamErrSuccess;
  // The other methods test only the composite, so clearing it marks the whole view as not ready
  // when just one image is missing.
  composite_ = nullptr;
  return zamErrGeneral;
}

ZAMError EAnaglyphView::DrawBuffer(uint32_t flags, Point position,
                                   std::span<const EViewBufferInfo> buffers) {
  const std::lock_guard lock(lock_);
  const std::optional<EyePair> eyes = ReadEyes(buffers);
  if (!eyes) return kViewBadBuffers;
  if (!composite_) return kViewNotReady;
  if (buffers.size() == 1) return SuccessIf(CopyInto(*composite_, position, eyes->right));

  const Rect area = Rect::At(position, eyes->right.Dimensions())
                        .Union(Rect::At(position, eyes->left.Dimensions()))
                        .Intersection(composite_->Bounds());
  // Mix reads both eyes at every pixel of the area, which is their union, so eyes of different
  // sizes must go through the eye images.
  if ((flags & kViewDrawDirect) != 0 && eyes->right.Dimensions() == eyes->left.Dimensions()) {
    return Mix(*eyes, position, area);
  }
  dirty_ = dirty_.Union(area);
  return SuccessIf(CopyInto(*right_eye_, position, eyes->right) &&
                   CopyInto(*left_eye_, position, eyes->left));
}

ZAMError EAnaglyphView::PrepareView() {
  const std::lock_guard lock(lock_);
  if (dirty_.IsEmpty()) return zamErrSuccess;
  // The rectangle is cleared before the mixing, so an area whose mixing fails is not tried again.
  return Mix({*right_eye_, *left_eye_}, {}, std::exchange(dirty_, {}));
}

ZAMError EAnaglyphView::Mix(const EyePair& eyes, Point origin, const Rect& area) const {
  const auto mixer = static_cast<size_t>(mix_);
  // A negative mix became a huge index in the cast and is refused here too. A direct draw wholly
  // outside the view also ends here as an error.
  if (mixer >= kLineMixers.size() || area.IsEmpty()) return zamErrGeneral;
  if (eyes.right.bits_per_pixel != 32 || eyes.left.bits_per_pixel != 32) return zamErrGeneral;

  const size_t bytes = static_cast<size_t>(area.Width()) * sizeof(Pixel);
  // Turns a composite column into a column of the eye image. With the origin at -5 and the area
  // clipped to 0, reading starts at column 5.
  const int32_t x = area.left - origin.x;
  for (int32_t y = area.top; y <= area.bottom; ++y) {
    kLineMixers[mixer](composite_->Address(area.left, y), eyes.right.Address(x, y - origin.y),
                       eyes.left.Address(x, y - origin.y), bytes);
  }
  return zamErrSuccess;
}

ZAMError EAnaglyphView::PresentView() {
  const std::lock_guard lock(lock_);
  if (!composite_) return kViewNotReady;
  return ShowInWindow(*composite_, DestinationFor(composite_->Dimensions()));
}

}  // namespace pimora
