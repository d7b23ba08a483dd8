// One top-level window: a frame on the desktop, a canvas behind its client area and a queue of
// events.
//
// The canvas keeps its pixels, so the window repairs itself when it is uncovered, even while its
// owner is busy. Any thread may draw into the canvas and present it. Requests about place, size and
// focus are wishes that the window manager may refuse; the getters tell what came of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop/cursor.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/picture.h"
#include "platform/desktop/window_event.h"

namespace pimora::platform {

// Neither side of a client area may be longer.
inline constexpr int32_t kMaxWindowSide = 16384;

struct WindowOptions {
  std::u16string title{};
  Size client_size{};
  Point frame_position{};
  bool topmost = false;
  // A dialog taking the focus does not count as the user leaving the game. While it exists, the
  // window whose id is `owner` gets no input.
  bool dialog = false;
  int32_t owner = 0;
};

// Opaque pictures shown over the canvas without changing it, in this order from the back.
enum class OverlayLayer { kMovie, kMenu };

// The pixels of a client area, locked. Holders only draw: any other call on the desktop would wait
// for the video thread, which may be waiting for this lock.
struct Canvas : PixelView {
  std::unique_lock<std::mutex> lock;
};

class Window {
 public:
  // Makes a hidden window, or gives null. `on_event` is called once for each event that joins the
  // queue, mostly on the video thread; it must only wake the owner.
  static std::unique_ptr<Window> Create(const WindowOptions& options,
                                        std::function<void()> on_event);
  virtual ~Window() = default;

  // Small, never 0 and never used again.
  virtual int32_t Id() const = 0;

  // Events. Pointer moves that follow one another are merged into the last.
  virtual std::optional<WindowEvent> TakeEvent() = 0;
  virtual void InjectEvent(WindowEvent event) = 0;

  // Geometry, in screen coordinates.
  virtual Box ClientBox() const = 0;
  virtual Box FrameBox() const = 0;
  virtual void MoveFrame(Point position) = 0;
  virtual void ResizeClient(Size size) = 0;
  virtual void SetResizable(bool resizable, Size minimum) = 0;

  // Covers `monitor`, in the given mode or else the desktop's own.
  virtual bool EnterFullScreen(int32_t monitor, const std::optional<DisplayMode>& mode) = 0;
  virtual void LeaveFullScreen() = 0;

  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual void Raise() = 0;
  virtual bool IsMaximized() const = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual void SetIcon(const Picture& icon) = 0;

  // The screen saver runs only while every window allows it.
  virtual void AllowScreenSaver(bool allowed) = 0;

  // The pointer. A capturing window hears of it outside the client area too.
  virtual void SetCursor(CursorHandle cursor) = 0;
  virtual void CapturePointer(bool capture) = 0;
  virtual void ConfinePointer(bool confine) = 0;
  virtual bool IsUnderPointer() const = 0;

  // With the input method off, characters come straight from the keys.
  virtual void EnableInputMethod(bool enable) = 0;
  virtual void SetCompositionArea(const Box& client_area) = 0;

  // From now on the window gets the joystick's events. False when there is no such device.
  virtual bool CaptureJoystick(int32_t index) = 0;

  // Drawing. Present returns once the area is on the screen.
  virtual Canvas LockCanvas() = 0;
  virtual void Present(const Box& area) = 0;
  virtual void ShowOverlay(OverlayLayer layer, Point position, Picture picture) = 0;
  virtual void HideOverlay(OverlayLayer layer) = 0;

  // A copy of the client area as the user sees it, overlays included.
  virtual Picture Snapshot() = 0;
};

}  // namespace pimora::platform
