/*
 * Shows images in windows, either by drawing to the window or, in stereo full screen, by
 * presenting a picture for each eye. The device exists while monitor_ is set: CreateDirectDraw
 * sets it, both mode changes require it and ReleaseDevice clears it. A mode change first drops the
 * old surfaces through ReleaseSurfaces, and tells the listeners once the new mode stands. Methods
 * that touch this state take the lock themselves and call each other while holding it, which works
 * because the mutex is recursive.
 */
#include "engine/window/draw_image.h"

#include <algorithm>

#include "engine/window/native_geometry.h"
#include "engine/window/window.h"

namespace pimora {
namespace {

Rect ClipSource(const PIXImageBuffer& image, const Rect* source_rect) {
  return source_rect != nullptr ? source_rect->Intersection(image.Bounds()) : image.Bounds();
}

// The part of an image that is to be shown, in the one form that a stereo output takes.
ImageRef UprightPart(const PIXImageBuffer& image, const Rect& part) {
  ImageRef copy = CreateUprightImage(part.Dimensions());
  if (!copy) return nullptr;
  ImageDeviceContext device(*copy);
  return DrawImageBufferToDC(device, image, {}, nullptr, &part).Succeeded() ? copy : nullptr;
}

}  // namespace

ImageRef CreateUprightImage(Size size) {
  ImageRef image = CreateImageBuffer(kImageRgb, size.width, size.height, 32);
  if (image) FlipImageBuffer(*image);
  return image;
}

// The device

ZAMError PIXDrawImage::OpenWindowed(int32_t monitor) {
  const std::lock_guard lock(lock_);
  CreateDirectDraw(monitor);
  return SetWindowedMode();
}

void PIXDrawImage::CreateDirectDraw(int32_t monitor) {
  const std::lock_guard lock(lock_);
  // Moving to another monitor is a full release, so the listeners hear of it while monitor_ still
  // names the old one.
  if (monitor_ && monitor_ != monitor) ReleaseDevice();
  monitor_ = monitor;
}

bool PIXDrawImage::HasDevice() const {
  const std::lock_guard lock(lock_);
  return monitor_.has_value();
}

void PIXDrawImage::ReleaseDevice() {
  const std::lock_guard lock(lock_);
  // The listeners come first, while the surfaces and monitor_ are still in place. They are called
  // even if there is no device.
  NotifyReleaseDevice();
  ReleaseSurfaces();
  monitor_.reset();
}

ZAMError PIXDrawImage::SetWindowedMode() {
  const std::lock_guard lock(lock_);
  if (!monitor_) return zamErrGeneral;
  ReleaseSurfaces();
  NotifyRestoreDevice();
  return zamErrSuccess;
}

ZAMError PIXDrawImage::SetFullScreenMode(EWindow& window, Size size, int32_t frequency,
                                         bool stereo) {
  const std::lock_guard lock(lock_);
  const auto native = window.Native();
  if (!monitor_ || native == nullptr) return zamErrGeneral;
  // From here on the old full screen is given up, so a failure below leaves the device without
  // one.
  ReleaseSurfaces();

  if (stereo) {
    std::optional<platform::DisplayMode> mode = FindStereoDisplayMode(size, frequency);
    // A stereo mode decides the frequency. If 120 is asked for and the size exists only at 100,
    // then 100 is used. With no stereo mode of this size the caller's frequency stands.
    if (!mode) mode = FindStereoDisplayMode(size, 0);
    if (mode) frequency = mode->frequency;
  }
  RETURN_IF_ERROR(display_mode_.FindDisplayMode(size, frequency, *monitor_));

  // The output comes first, because opening it replaces the window that is to hold the mode.
  if (stereo) stereo_chain_ = driver_.open(*native);
  if (display_mode_.ApplyDisplayMode(window, *monitor_).Failed()) {
    stereo_chain_ = nullptr;
    return zamErrGeneral;
  }
  full_screen_window_ = native;
  NotifyRestoreDevice();
  return zamErrSuccess;
}

void PIXDrawImage::ReleaseSurfaces() {
  const std::lock_guard lock(lock_);
  display_mode_.RestoreDisplayMode().Ignore();
  stereo_chain_ = nullptr;
  full_screen_window_ = nullptr;
}

bool PIXDrawImage::IsFullScreen() const {
  const std::lock_guard lock(lock_);
  return full_screen_window_ != nullptr;
}

bool PIXDrawImage::HasStereoChain() const {
  const std::lock_guard lock(lock_);
  return stereo_chain_ != nullptr;
}

ZAMError PIXDrawImage::CreateDirect3D9(EWindow& window, Size size, int32_t monitor) {
  const std::lock_guard lock(lock_);
  ReleaseDevice();
  CreateDirectDraw(monitor);
  // SetFullScreenMode also succeeds without a stereo output, so the chain is checked as well.
  if (SetFullScreenMode(window, size, 0, /*stereo=*/true).Succeeded() && HasStereoChain()) {
    return zamErrSuccess;
  }
  ReleaseDevice();
  return zamErrGeneral;
}

ZAMError PIXDrawImage::ResetDirect3D9() {
  const std::lock_guard lock(lock_);
  if (full_screen_window_ == nullptr) return zamErrGeneral;
  // Closes the old output first. Assigning the new one directly would open it while the old one
  // still exists.
  stereo_chain_ = nullptr;
  stereo_chain_ = driver_.open(*full_screen_window_);
  // full_screen_window_ stays set here, so the call can be repeated. Until then images are drawn
  // to the window in the ordinary way.
  if (stereo_chain_ == nullptr) return zamErrGeneral;
  NotifyRestoreDevice();
  return zamErrSuccess;
}

std::optional<platform::DisplayMode> PIXDrawImage::FindStereoDisplayMode(Size size,
                                                                         int32_t frequency) const {
  const std::lock_guard lock(lock_);
  if (!monitor_ || !driver_.is_available()) return std::nullopt;
  for (const platform::DisplayMode& mode : platform::ListDisplayModes(*monitor_)) {
    if ((size.IsEmpty() || mode.size == ToNative(size)) &&
        (frequency == 0 || mode.frequency == frequency)) {
      return mode;
    }
  }
  return std::nullopt;
}

ImageRef PIXDrawImage::CreateOffscreenSurface(Size size) const {
  return HasDevice() ? CreateUprightImage(size) : nullptr;
}

// Drawing

ZAMError PIXDrawImage::DrawImage(EWindow& window, const PIXImageBuffer* image, Point position,
                                 const Size* size, const Rect* source_rect) {
  if (image == nullptr) return zamErrSuccess;
  return DrawStereoImage(window, *image, *image, position, size, source_rect);
}

ZAMError PIXDrawImage::DrawStereoImage(EWindow& window, const PIXImageBuffer& left,
                                       const PIXImageBuffer& right, Point position,
                                       const Size* size, const Rect* source_rect) {
  // Both eyes use the rectangle as clipped to the right image. For an image 640 wide, a rectangle
  // from x = 600 that is 100 wide shrinks to 40, and without a `size` it is also shown 40 wide.
  const Rect source = ClipSource(right, source_rect);
  if (source.IsEmpty()) return zamErrSuccess;

  std::unique_lock lock(lock_);
  if (stereo_chain_ == nullptr || window.Native() != full_screen_window_) {
    // Drawing to the window uses no state of the device, so other threads need not wait for it.
    // The stereo path below keeps the lock, since another thread could otherwise close the chain
    // during Present.
    lock.unlock();
    WindowDC device = window.GetDC();
    return DrawImageBufferToDC(device, right, position, size, &source);
  }

  const ImageRef right_eye = UprightPart(right, source);
  const ImageRef left_eye = UprightPart(left, source);
  if (!right_eye || !left_eye) return zamErrGeneral;
  const Rect destination = Rect::At(position, size != nullptr ? *size : source.Dimensions());
  return SuccessIf(
      stereo_chain_->Present(ToNative(*right_eye), ToNative(*left_eye), ToNative(destination)));
}

// Listeners

void PIXDrawImage::AddDeviceListener(EDeviceListener* listener) {
  // The pointers are borrowed, so a listener must be removed before it is destroyed. Adding one
  // twice has no effect.
  const std::lock_guard lock(lock_);
  if (std::ranges::find(listeners_, listener) == listeners_.end()) listeners_.push_back(listener);
}

void PIXDrawImage::RemoveDeviceListener(EDeviceListener* listener) {
  const std::lock_guard lock(lock_);
  std::erase(listeners_, listener);
}

void PIXDrawImage::NotifyReleaseDevice() {
  const std::lock_guard lock(lock_);
  // Walks over a copy, because a listener may add or remove listeners from within the call. The
  // recursive lock lets it, and the change would invalidate a loop over listeners_ itself.
  for (EDeviceListener* listener : std::vector(listeners_)) listener->OnReleaseDevice(this);
}

void PIXDrawImage::NotifyRestoreDevice() {
  const std::lock_guard lock(lock_);
  for (EDeviceListener* listener : std::vector(listeners_)) listener->OnRestoreDevice(this);
}

}  // namespace pimora
