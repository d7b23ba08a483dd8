/*
 * Keeps both eyes side by side in one offscreen surface of the device and shows them through its
 * stereo drawing. SetViewSize creates the surface, DrawBuffer copies each eye into its half, and
 * PresentView hands the halves to the device. ChangeDisplayMode lets the derived class take the
 * monitor, and RestoreDisplayMode returns to a window. The device reports when its resources go
 * and come back, and the surface is dropped and created again to match. One derived class also
 * writes a header row below the eyes.
 */
#include "engine/window/stereo/device_views.h"

#include "engine/window/window.h"

namespace pimora {
namespace {

constexpr uint32_t kStereoSignature = 0x4433564E;  // "NV3D"
constexpr uint32_t kHeaderEyesSwapped = 1;
constexpr uint32_t kHeaderScaleToFit = 2;

}  // namespace

// EDeviceStereoView

EDeviceStereoView::EDeviceStereoView(PIXDrawImage* device)
    : EStereoView(device != nullptr ? &device->Mutex() : nullptr), device_(device) {
  if (device_ != nullptr) device_->AddDeviceListener(this);
}

EDeviceStereoView::~EDeviceStereoView() {
  // The device holds a pointer to this view from the constructor on, so it must be told before the
  // view goes. It also has to outlive the view.
  if (device_ != nullptr) device_->RemoveDeviceListener(this);
}

ZAMError EDeviceStereoView::SetViewSize(Size size) {
  const std::lock_guard lock(lock_);
  if (size.IsEmpty() || std::max(size.width, size.height) > platform::kMaxWindowSide) {
    return zamErrGeneral;
  }
  // Stored before the device is checked, so that OnRestoreDevice can still create a surface of
  // this size later. A size refused above leaves the earlier size and surface in place.
  view_size_ = size;
  surface_ = nullptr;
  if (device_ == nullptr || !device_->HasStereoDisplayMode()) return kViewNotReady;
  surface_ = device_->CreateOffscreenSurface(SurfaceSize(size));
  return SuccessIf(static_cast<bool>(surface_));
}

void EDeviceStereoView::OnReleaseDevice(PIXDrawImage*) { surface_ = nullptr; }

void EDeviceStereoView::OnRestoreDevice(PIXDrawImage*) {
  if (!surface_) SetViewSize(view_size_).Ignore();
}

ModeChange EDeviceStereoView::ChangeDisplayMode(int32_t monitor, Size size, int32_t frequency) {
  const std::lock_guard lock(lock_);
  if (device_ == nullptr || window_ == nullptr || !device_->HasStereoDisplayMode()) {
    return ModeChange::kNone;
  }
  // The check above guarantees a device and a window, which both versions of TakeMonitor use
  // without testing. A failure may come halfway through, so the device is put back into a window.
  if (TakeMonitor(monitor, size, frequency).Failed()) {
    device_->OpenWindowed(monitor).Ignore();
    return ModeChange::kNone;
  }
  window_->SetCursor(nullptr);
  return ModeChange::kChanged;
}

bool EDeviceStereoView::RestoreDisplayMode() {
  const std::lock_guard lock(lock_);
  // True only if this call really left full screen; a device that is already in a window gives
  // false.
  return device_ != nullptr && device_->IsFullScreen() && device_->OpenWindowed().Succeeded();
}

std::optional<EStereoView::EyePair> EDeviceStereoView::SurfaceHalves() const {
  if (!surface_) return std::nullopt;
  const auto [width, height] = view_size_;
  // For a view 640 wide the right eye starts at column 0 and the left at column 640. Both halves
  // stop at the view's height, so drawing an eye cannot touch a header row below.
  const std::optional<PIXImageBuffer> right = CreateSubImage(*surface_, {0, 0, width, height});
  const std::optional<PIXImageBuffer> left = CreateSubImage(*surface_, {width, 0, width, height});
  if (!right || !left) return std::nullopt;
  return EyePair{*right, *left};
}

ZAMError EDeviceStereoView::DrawBuffer(uint32_t /*flags*/, Point position,
                                       std::span<const EViewBufferInfo> buffers) {
  const std::lock_guard lock(lock_);
  const std::optional<EyePair> halves = SurfaceHalves();
  if (!halves) return kViewNotReady;
  const std::optional<EyePair> eyes = ReadEyes(buffers);
  if (!eyes) return kViewBadBuffers;
  return SuccessIf(CopyInto(halves->right, position, eyes->right) &&
                   CopyInto(halves->left, position, eyes->left));
}

ZAMError EDeviceStereoView::ShowSurface() {
  const std::optional<EyePair> halves = SurfaceHalves();
  if (!halves || window_ == nullptr) return kViewNotReady;
  const Box destination = DestinationFor(view_size_);
  const Size size{destination.width, destination.height};
  // No test of device_ is needed: a surface is created only when there is a device, and without a
  // surface there are no halves.
  return device_->DrawStereoImage(*window_, halves->left, halves->right,
                                  {destination.x, destination.y}, &size);
}

// EDDStereoscopicView

Size EDDStereoscopicView::SurfaceSize(Size view_size) const {
  return {2 * view_size.width, view_size.height};
}

ZAMError EDDStereoscopicView::TakeMonitor(int32_t monitor, Size size, int32_t frequency) {
  device_->CreateDirectDraw(monitor);
  return device_->SetFullScreenMode(*window_, size, frequency, /*stereo=*/true);
}

ZAMError EDDStereoscopicView::PresentView() {
  const std::lock_guard lock(lock_);
  return ShowSurface();
}

// ENVStereoBltView

Size ENVStereoBltView::SurfaceSize(Size view_size) const {
  return {2 * view_size.width, view_size.height + 1};
}

ZAMError ENVStereoBltView::TakeMonitor(int32_t monitor, Size size, int32_t frequency) {
  if (device_->CreateDirect3D9(*window_, size, monitor).Succeeded()) {
    // The result is ignored because the monitor is already taken, and a missing surface must not
    // undo that.
    ShowSurface().Ignore();  // A first, black frame switches the glasses on.
    return zamErrSuccess;
  }
  device_->CreateDirectDraw(monitor);
  return device_->SetFullScreenMode(*window_, size, frequency, /*stereo=*/false);
}

ZAMError ENVStereoBltView::DrawBuffer(uint32_t flags, Point position,
                                      std::span<const EViewBufferInfo> buffers) {
  const std::lock_guard lock(lock_);
  // Takes lock_ a second time on the same thread, so the lock must be recursive. Success also
  // proves that surface_ exists, which WriteStereoHeader relies on.
  RETURN_IF_ERROR(EDeviceStereoView::DrawBuffer(flags, position, buffers));
  WriteStereoHeader();
  return zamErrSuccess;
}

void ENVStereoBltView::WriteStereoHeader() const {
  const Box destination = DestinationFor({});
  const bool scaled = Size{destination.width, destination.height} != view_size_;
  // The width covers both eyes, but the height leaves out the header row: 1280 and 480 for a view
  // of 640 by 480. The last word is 1, or 3 when the picture is scaled. Each word fills one pixel,
  // from column 0 on.
  const uint32_t header[] = {kStereoSignature, static_cast<uint32_t>(surface_->width),
                             static_cast<uint32_t>(view_size_.height),
                             static_cast<uint32_t>(surface_->bits_per_pixel),
                             kHeaderEyesSwapped | (scaled ? kHeaderScaleToFit : 0)};
  int32_t x = 0;
  for (const uint32_t word : header) SetImagePixel(*surface_, x++, view_size_.height, word);
}

ZAMError ENVStereoBltView::PresentView() {
  const std::lock_guard lock(lock_);
  if (device_ == nullptr || !device_->IsFullScreen()) return kViewNotReady;
  const ZAMError result = ShowSurface();
  // Only a general failure on a stereo chain leads to a reset and a second attempt. The caller
  // still gets the first result, and the window is asked to repaint.
  if (result == zamErrGeneral && device_->HasStereoChain() &&
      device_->ResetDirect3D9().Succeeded()) {
    ShowSurface().Ignore();
    window_->InvalidateRect(nullptr, /*erase=*/false);
  }
  return result;
}

}  // namespace pimora
