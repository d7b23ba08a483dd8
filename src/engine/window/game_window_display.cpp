// EGameWindow: the full screen, display modes and the place of the view.
#include <algorithm>
#include <utility>

#include "engine/window/game_window.h"
#include "engine/window/native_geometry.h"
#include "engine/window/stereo/stereo_view.h"

namespace pimora {
namespace {

constexpr ZAMError kNoFittingMode = u"適合するディスプレイモードが見つかりませんでした。";

// The product is formed in 64 bits, so two large factors cannot overflow before the division,
// which drops the fraction. Taking 100 from a width of 640 to one of 1024 gives 100 * 1024 / 640 =
// 160. When `from` is zero there is no scale, and the value comes back unchanged.
int32_t Rescale(int32_t value, int32_t to, int32_t from) {
  return from != 0 ? SaturateCoordinate(int64_t{value} * to / from) : value;
}

Point Rescale(Point point, Size to, Size from) {
  return {Rescale(point.x, to.width, from.width), Rescale(point.y, to.height, from.height)};
}

// The largest size with the aspect of `picture` that fits into `area`.
Size FitInto(Size area, Size picture) {
  // Compares the two aspects by cross-multiplying, which needs no fractions. For an area of
  // 1920x1080 and a picture of 640x480, 921600 is not below 691200, so the height is the limit and
  // the result is 1440x1080.
  if (int64_t{picture.height} * area.width < int64_t{area.height} * picture.width) {
    return {area.width, Rescale(picture.height, area.width, picture.width)};
  }
  return {Rescale(picture.width, area.height, picture.height), area.height};
}

}  // namespace

// The full screen

ZAMError EGameWindow::EnterFullScreen() {
  return SelectDisplayMode(requested_size_, bits_per_pixel_, frequency_);
}

ZAMError EGameWindow::SelectDisplayMode(Size size, int32_t /*bits_per_pixel*/, int32_t frequency) {
  // Comes before anything moves the window. During full screen it changes nothing, so a second
  // mode change still picks the monitor by the place the window had in window mode.
  RememberNormalRect();
  const auto monitor = EDisplayMode::GetMonitorInfo(Rect::At(normal_position_, normal_size_));
  if (!monitor) return kNoFittingMode;

  if (scale_view_) {
    ScaleIntoDesktopMode(*monitor);
  } else if (OfferModeToView(*monitor, size, frequency)) {
    view_is_scaled_ = false;
    display_size_ = size;
    frequency_ = frequency;
  } else {
    // A failure returns before covering_ and requested_size_ are touched, so a window that was not
    // covering the screen still counts as an ordinary one.
    RETURN_IF_ERROR(ChangeMonitorMode(*monitor, size, frequency));
  }

  covering_ = true;
  requested_size_ = size;
  // LayOutView() reads covering_, requested_size_ and view_is_scaled_, so all three must be set by
  // now.
  LayOutView(display_size_);
  InvalidateRect(nullptr, /*erase=*/true);
  return zamErrSuccess;
}

bool EGameWindow::OfferModeToView(const platform::Monitor& monitor, Size size, int32_t frequency) {
  const std::lock_guard lock(AttachmentLock());
  const ModeChange change = stereo_view_ != nullptr
                                ? stereo_view_->ChangeDisplayMode(monitor.index, size, frequency)
                                : ModeChange::kNone;
  // Without a view the change is kNone. Both flags are then cleared and the caller goes on to the
  // monitor itself. RestoreDesktopMode() uses view_changed_mode_ to decide whom to ask first.
  view_changed_mode_ = change != ModeChange::kNone;
  view_full_screen_ = change == ModeChange::kPresentsByItself;
  return view_changed_mode_;
}

ZAMError EGameWindow::ChangeMonitorMode(const platform::Monitor& monitor, Size size,
                                        int32_t frequency) {
  const std::vector<platform::DisplayMode> modes = platform::ListDisplayModes(monitor.index);
  // The exact request is tried first. A substitute from the list goes through FindDisplayMode() as
  // well, so that FoundMode() below has a result in both cases.
  if (display_mode_.FindDisplayMode(size, frequency, monitor.index).Failed()) {
    const auto best = FindBestFittingMode(modes, size, frequency, monitor.current_mode.frequency);
    if (!best ||
        display_mode_.FindDisplayMode(FromNative(best->size), best->frequency, monitor.index)
            .Failed()) {
      return kNoFittingMode;
    }
  }

  // A desktop that lists a single size is one that does not let programs change it.
  const platform::DisplayMode mode = display_mode_.FoundMode();
  // Only sizes are compared: a list with 1920x1080 at 60 and at 75 Hz still counts as a single
  // size.
  const bool can_change = std::ranges::any_of(
      modes, [&](const platform::DisplayMode& other) { return other.size != mode.size; });
  // A mode that cannot be set is no error. The view is scaled into the desktop instead, so success
  // does not mean that the requested size is on the screen; display_size_ tells what is.
  if (!can_change || display_mode_.ApplyDisplayMode(*this, monitor.index).Failed()) {
    ScaleIntoDesktopMode(monitor);
    return zamErrSuccess;
  }
  view_is_scaled_ = false;
  display_size_ = FromNative(mode.size);
  frequency_ = mode.frequency;
  return zamErrSuccess;
}

void EGameWindow::ScaleIntoDesktopMode(const platform::Monitor& monitor) {
  // Must come before the desktop mode is read, or a mode set earlier would be taken for the
  // desktop's. `monitor` was filled in before this, so its own mode serves only if the monitor
  // cannot be read again.
  display_mode_.RestoreDisplayMode().Ignore();
  const platform::DisplayMode desktop =
      platform::GetMonitor(monitor.index).value_or(monitor).current_mode;
  view_is_scaled_ = true;
  display_size_ = FromNative(desktop.size);
  frequency_ = desktop.frequency;
  if (OfferModeToView(monitor, display_size_, frequency_)) return;
  // No mode is passed, because the desktop's is to stay. If this is refused, the window is moved
  // to the monitor's corner in the desktop's size.
  if (!Native()->EnterFullScreen(monitor.index, std::nullopt)) {
    MoveWindow(FromNative(monitor.bounds.Origin()), display_size_);
  }
}

void EGameWindow::RestoreDesktopMode() {
  const std::lock_guard lock(AttachmentLock());
  // The exchange comes first in the condition, so the flag is cleared even when the view is
  // already gone.
  const bool changed_by_view = std::exchange(view_changed_mode_, false) && stereo_view_ != nullptr;
  if (!changed_by_view || !stereo_view_->RestoreDisplayMode()) {
    display_mode_.RestoreDisplayMode().Ignore();
  }
  view_full_screen_ = false;
}

void EGameWindow::LeaveFullScreen() {
  if (!covering_) return;
  RestoreDesktopMode();
  const auto native = Native();
  native->LeaveFullScreen();
  if (active_) native->Restore();
  const Point position = normal_position_;
  if (GetWindowRect().Corner() != position) native->MoveFrame(ToNative(position));
  // Cleared only after the move: until then RememberNormalRect() does nothing and cannot overwrite
  // the position being restored.
  covering_ = false;
  InvalidateRect(nullptr, /*erase=*/true);
}

// Window mode

void EGameWindow::SettleWindowMode() {
  ApplyOptions();
  // At this level the window keeps its size and the picture is fitted into it; otherwise the
  // window is made to fit the picture.
  if (HasLevel(kCooperationFitView)) {
    display_size_ = GetRequestedSize();
    FitViewToClient();
  } else {
    ResizeToRequested();
  }
}

void EGameWindow::ResizeToRequested() {
  const Size requested = requested_size_;
  const Size client = GetClientRect().Dimensions();
  if (client != requested) {
    const Rect frame = GetWindowRect();
    // Frame less client is what the borders take. With a frame of 656x519 around a client of
    // 640x480, a request for 800x600 needs a frame of 816x639.
    const Size new_frame{frame.Width() - client.width + requested.width,
                         frame.Height() - client.height + requested.height};
    MoveWindow(ClampToMonitor(frame.Corner(), new_frame), requested);
  }
  display_size_ = requested;
  FitViewToClient();
  RememberNormalRect();
}

Point EGameWindow::ClampToMonitor(Point position, Size size) {
  const auto monitor = EDisplayMode::GetMonitorInfo(Rect::At(position, size));
  if (!monitor) return position;
  const Rect bounds = FromNative(monitor->bounds);
  // The right and bottom edges are inclusive, hence the + 1. On a monitor from 0 to 1919, a window
  // 800 wide at 1500 moves to 1120. The left and top limits are applied last, so a window larger
  // than the monitor keeps its upper left corner visible.
  return {std::max(std::min(position.x, bounds.right + 1 - size.width), bounds.left),
          std::max(std::min(position.y, bounds.bottom + 1 - size.height), bounds.top)};
}

void EGameWindow::RememberNormalRect() {
  const auto native = Native();
  if (covering_ || native == nullptr || native->IsMaximized()) return;
  const Rect frame = GetWindowRect();
  normal_position_ = frame.Corner();
  normal_size_ = frame.Dimensions();
}

std::optional<Rect> EGameWindow::GetNormalWindowRect() const {
  if (!IsWindow()) return std::nullopt;
  return Rect::At(normal_position_, normal_size_);
}

// The view

void EGameWindow::FitViewToClient() { LayOutView(GetClientRect().Dimensions()); }

void EGameWindow::LayOutView(Size area) {
  // An empty area keeps the former layout, so the conversions below do not lose their scale.
  if (area.IsEmpty()) return;
  const Size requested = requested_size_;
  // In a display mode that was really set, the picture keeps its requested size and is only
  // centred: 640x480 in 800x600 starts at (80, 60).
  const Size view = covering_ && !view_is_scaled_ ? requested : FitInto(area, requested);
  view_size_ = view;
  origin_ = Point{(area.width - view.width) / 2, (area.height - view.height) / 2};
}

Point EGameWindow::ViewToScreen(Point point) const {
  // Scales first and shifts afterwards; ScreenToView() undoes this in the opposite order. With 640
  // shown as 1440 and an origin of 240, x = 100 becomes 225 and then 465 in the client area.
  return ClientToScreen(Rescale(point, view_size_, requested_size_) + GetViewOrigin());
}

std::optional<Point> EGameWindow::ScreenToView(Point point) const {
  if (!IsWindow()) return std::nullopt;
  return Rescale(ScreenToClient(point) - GetViewOrigin(), requested_size_, view_size_);
}

}  // namespace pimora
