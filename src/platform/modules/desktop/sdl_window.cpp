/*
 * Carries out window operations as SDL calls on the video thread and reports changes as queued
 * events. Operations that may move or resize the window go through Rearrange, which detaches the
 * drawing surface, runs the request and has RefreshGeometry read the result back, update the
 * mirrored boxes and queue events for TakeEvent. Wishes about state that SDL keeps once for the
 * process are stored per window and applied by the router. Open must succeed before the window is
 * operated.
 */
#include "platform/modules/desktop/sdl_window.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/modules/desktop/event_router.h"
#include "platform/modules/desktop/surface.h"
#include "platform/modules/desktop/video_thread.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace sdl {
namespace {

using Kind = WindowEvent::Kind;

// The window system keeps positions in 16 bits, and SDL gives a meaning to some larger values.
constexpr int32_t kMaxCoordinate = 32000;

std::atomic<int32_t> last_window_id = 0;

Point ClampPosition(Point position) {
  return {std::clamp(position.x, -kMaxCoordinate, kMaxCoordinate),
          std::clamp(position.y, -kMaxCoordinate, kMaxCoordinate)};
}

SDL_bool ToSdlBool(bool value) { return value ? SDL_TRUE : SDL_FALSE; }

Box QueryClientBox(SDL_Window* window) {
  Box box;
  SDL_GetWindowPosition(window, &box.x, &box.y);
  SDL_GetWindowSize(window, &box.width, &box.height);
  return box;
}

// Adds the borders around the client area: a client at 108,130 of 640x480 with borders of 8, but
// 30 on top, gives a frame at 100,100 of 656x518. In full screen no borders are added, so both
// boxes are equal.
Box QueryFrameBox(SDL_Window* window) {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
  }
  const Box client = QueryClientBox(window);
  return {client.x - left, client.y - top, client.width + left + right,
          client.height + top + bottom};
}

}  // namespace

SdlWindow::SdlWindow(std::function<void()> on_event)
    : id_(++last_window_id), on_event_(std::move(on_event)) {}

SdlWindow::~SdlWindow() {
  RunOnVideoThread([this] {
    if (handle_ == nullptr) return;
    // Out of the router first, so that it does not hold a window whose handle is gone. A window
    // that failed to open was never added.
    Router().Remove(this);
    SDL_DestroyWindow(handle_);
  });
}

bool SdlWindow::Open(const WindowOptions& options) {
  const Point position = ClampPosition(options.frame_position);
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (options.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  handle_ = SDL_CreateWindow(ToUtf8(options.title).c_str(), position.x, position.y,
                             options.client_size.width, options.client_size.height, flags);
  if (handle_ == nullptr) return false;

  dialog_ = options.dialog;
  owner_ = options.owner;
  // SDL places the client area, not the frame, so Show corrects the place once the borders are
  // known.
  position_when_shown_ = position;
  store_.Attach(handle_);
  client_box_ = frame_box_ = QueryClientBox(handle_);
  Router().Add(this);
  return true;
}

bool SdlWindow::Rebuild(bool opengl) {
  constexpr uint32_t kInherited = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE |
                                  SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_FULLSCREEN_DESKTOP |
                                  SDL_WINDOW_MOUSE_GRABBED;
  uint32_t flags = SDL_GetWindowFlags(handle_) & kInherited;
  if (opengl) flags |= SDL_WINDOW_OPENGL;
  const Box frame = FrameBox();
  const Box client = ClientBox();
  SDL_Window* successor = SDL_CreateWindow(SDL_GetWindowTitle(handle_), frame.x, frame.y,
                                           client.width, client.height, flags);
  // The old window is still whole at this point, so a failure changes nothing.
  if (successor == nullptr) return false;

  // The store is attached to the old window and must let go before that window is destroyed.
  store_.Detach();
  SDL_DestroyWindow(std::exchange(handle_, successor));
  opengl_ = opengl;
  if (!opengl) store_.Attach(handle_);
  if (!icon_.size.IsEmpty()) {
    SDL_SetWindowIcon(handle_, WrapPicture(icon_, SDL_PIXELFORMAT_ARGB8888).get());
  }
  RefreshGeometry();
  return true;
}

// Events

std::optional<WindowEvent> SdlWindow::TakeEvent() {
  const std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  WindowEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void SdlWindow::InjectEvent(WindowEvent event) {
  RunOnVideoThread([&] {
    const bool has_point = event.kind == Kind::kPointerMoved || event.kind == Kind::kButtonDown ||
                           event.kind == Kind::kButtonUp || event.kind == Kind::kWheel;
    // Event points count from the client area, the router's from the screen: 10,5 in a client at
    // 100,50 is noted as 110,55.
    if (has_point) Router().NotePointer(ClientBox().Origin() + event.point);
    Enqueue(std::move(event));
  });
}

void SdlWindow::Enqueue(WindowEvent event) {
  {
    const std::lock_guard lock(mutex_);
    const bool merges = event.kind == Kind::kPointerMoved || event.kind == Kind::kMoved;
    // Only the newest event is compared, so a move never jumps over a button press: move, move,
    // press, move leaves move, press, move. A merged event makes no callback of its own, since the
    // one it replaces already has one.
    if (merges && !events_.empty() && events_.back().kind == event.kind) {
      events_.back() = std::move(event);
      return;
    }
    events_.push_back(std::move(event));
  }
  // Outside the lock, so that the listener may call TakeEvent at once.
  on_event_();
}

// Geometry

Box SdlWindow::ClientBox() const {
  const std::lock_guard lock(mutex_);
  return client_box_;
}

Box SdlWindow::FrameBox() const {
  const std::lock_guard lock(mutex_);
  return frame_box_;
}

void SdlWindow::RefreshGeometry() {
  const Box client = QueryClientBox(handle_);
  const Box frame = QueryFrameBox(handle_);
  const Box before = ClientBox();
  if (!opengl_) store_.Attach(handle_);
  {
    // The boxes change before the events go out, so whoever handles an event reads the new
    // geometry. The lock ends first because Enqueue takes it again.
    const std::lock_guard lock(mutex_);
    client_box_ = client;
    frame_box_ = frame;
  }
  if (client.Extent() != before.Extent()) Enqueue({Kind::kResized});
  if (client.Origin() != before.Origin()) Enqueue({Kind::kMoved});
}

void SdlWindow::Rearrange(const std::function<void()>& request) {
  RunOnVideoThread([&] {
    // SDL may drop the surface during the request, while another thread is drawing.
    store_.Detach();
    request();
    // Lets SDL take in the window system's answer before the geometry is read. This and the
    // refresh run even when a request gives up early, so the surface is attached again in that
    // case too.
    SDL_PumpEvents();
    RefreshGeometry();
  });
}

void SdlWindow::PlaceFrame(Point position) {
  // The thickness of the frame at the left and top. With 8 and 30, a frame wanted at 100,100 puts
  // the client at 108,130.
  const Point border = QueryClientBox(handle_).Origin() - QueryFrameBox(handle_).Origin();
  const Point client = ClampPosition(position) + border;
  SDL_SetWindowPosition(handle_, client.x, client.y);
}

void SdlWindow::MoveFrame(Point position) {
  Rearrange([&] {
    // Before the first Show the stored wish is replaced, or Show would move the window back to the
    // old place.
    if (position_when_shown_) position_when_shown_ = position;
    PlaceFrame(position);
  });
}

void SdlWindow::ResizeClient(Size size) {
  Rearrange([&] {
    SDL_SetWindowSize(handle_, std::clamp(size.width, 1, kMaxWindowSide),
                      std::clamp(size.height, 1, kMaxWindowSide));
  });
}

void SdlWindow::SetResizable(bool resizable, Size minimum) {
  Rearrange([&] {
    SDL_SetWindowResizable(handle_, ToSdlBool(resizable));
    Size current;
    SDL_GetWindowMinimumSize(handle_, &current.width, &current.height);
    // SDL refuses a minimum of zero, so 1x1 stands for none. A fixed-size window that never had a
    // minimum is left alone.
    const Size wanted = resizable && !minimum.IsEmpty() ? minimum : Size{1, 1};
    if (wanted != current && (resizable || !current.IsEmpty())) {
      SDL_SetWindowMinimumSize(handle_, wanted.width, wanted.height);
    }
  });
}

bool SdlWindow::EnterFullScreen(int32_t monitor, const std::optional<DisplayMode>& mode) {
  bool entered = false;
  Rearrange([&] {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(monitor, &bounds) != 0) return;
    // SDL fills the display that the window is on, so the window leaves full screen and moves over
    // first.
    if (SDL_GetWindowDisplayIndex(handle_) != monitor) {
      SDL_SetWindowFullscreen(handle_, 0);
      SDL_SetWindowPosition(handle_, bounds.x, bounds.y);
    }
    if (mode) {
      const SDL_DisplayMode wanted{0, mode->size.width, mode->size.height, mode->frequency,
                                   nullptr};
      if (SDL_SetWindowDisplayMode(handle_, &wanted) != 0) return;
    }
    // Without a mode the window covers the desktop and the screen keeps the mode it has.
    const uint32_t kind = mode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    entered = SDL_SetWindowFullscreen(handle_, kind) == 0;
  });
  return entered;
}

void SdlWindow::LeaveFullScreen() {
  Rearrange([this] { SDL_SetWindowFullscreen(handle_, 0); });
}

// Visibility

void SdlWindow::Show() {
  Rearrange([this] {
    SDL_ShowWindow(handle_);
    // Only now is the thickness of the frame known.
    const std::optional<Point> position = std::exchange(position_when_shown_, std::nullopt);
    // The borders arrive as events, so these are pumped before the frame is measured. As the
    // stored position was emptied above, only the first Show moves the window.
    SDL_PumpEvents();
    if (position && !HasFlag(SDL_WINDOW_FULLSCREEN) &&
        QueryFrameBox(handle_).Origin() != *position) {
      PlaceFrame(*position);
    }
  });
}

void SdlWindow::Hide() {
  Rearrange([this] { SDL_HideWindow(handle_); });
}

void SdlWindow::Minimize() {
  Rearrange([this] { SDL_MinimizeWindow(handle_); });
}

void SdlWindow::Restore() {
  Rearrange([this] { SDL_RestoreWindow(handle_); });
}

void SdlWindow::Raise() {
  RunOnVideoThread([this] { SDL_RaiseWindow(handle_); });
}

bool SdlWindow::IsMaximized() const {
  return AskVideoThread([this] { return HasFlag(SDL_WINDOW_MAXIMIZED); });
}

void SdlWindow::SetTopmost(bool topmost) {
  RunOnVideoThread([&] { SDL_SetWindowAlwaysOnTop(handle_, ToSdlBool(topmost)); });
}

void SdlWindow::SetIcon(const Picture& icon) {
  RunOnVideoThread([&] {
    // Kept for Rebuild, which has to give the icon to the new native window.
    icon_ = icon;
    SDL_SetWindowIcon(handle_, WrapPicture(icon_, SDL_PIXELFORMAT_ARGB8888).get());
  });
}

// Input

void SdlWindow::ChangePreferences(const std::function<void(WindowPreferences&)>& change) {
  // The change and the router's use of it happen on the same thread, so preferences_ needs no
  // lock.
  RunOnVideoThread([&] {
    change(preferences_);
    Router().ApplyPreferences();
  });
}

void SdlWindow::AllowScreenSaver(bool allowed) {
  ChangePreferences([&](WindowPreferences& wanted) { wanted.screen_saver = allowed; });
}

void SdlWindow::SetCursor(CursorHandle cursor) {
  ChangePreferences([&](WindowPreferences& wanted) { wanted.cursor = std::move(cursor); });
}

void SdlWindow::EnableInputMethod(bool enable) {
  ChangePreferences([&](WindowPreferences& wanted) { wanted.input_method = enable; });
}

void SdlWindow::SetCompositionArea(const Box& client_area) {
  ChangePreferences([&](WindowPreferences& wanted) { wanted.composition_area = client_area; });
}

void SdlWindow::CapturePointer(bool capture) {
  // Only a window with the keyboard focus may start a capture, but a release always goes through.
  RunOnVideoThread([&] {
    // A capture would replace the grab of a confined pointer, which cannot leave anyway.
    if (capture && (SDL_GetKeyboardFocus() != handle_ || HasFlag(SDL_WINDOW_MOUSE_GRABBED))) return;
    SDL_CaptureMouse(ToSdlBool(capture));
  });
}

void SdlWindow::ConfinePointer(bool confine) {
  RunOnVideoThread([&] {
    if (confine) SDL_CaptureMouse(SDL_FALSE);
    SDL_SetWindowMouseGrab(handle_, ToSdlBool(confine));
  });
}

bool SdlWindow::IsUnderPointer() const {
  return AskVideoThread([this] { return Router().WindowUnderPointer() == this; });
}

bool SdlWindow::CaptureJoystick(int32_t index) {
  return AskVideoThread([&] {
    if (!Router().OpenJoystick(index)) return false;
    // Recorded only once the router has opened it, so a refused index leaves the preferences as
    // they were.
    preferences_.joysticks.set(static_cast<size_t>(index));
    return true;
  });
}

// Drawing

void SdlWindow::Present(const Box& area) {
  RunOnVideoThread([&] { store_.Present(area); });
}

void SdlWindow::PresentAll() { store_.Present(Box::At({}, ClientBox().Extent())); }

void SdlWindow::ShowOverlay(OverlayLayer layer, Point position, Picture picture) {
  // SetOverlay returns the area that has to be drawn again. HideOverlay comes through here too,
  // with an empty picture.
  RunOnVideoThread([&] { store_.Present(store_.SetOverlay(layer, position, std::move(picture))); });
}

}  // namespace sdl
}  // namespace pimora::platform
