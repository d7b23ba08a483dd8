// platform::Window on SDL. The public operations hop to the video thread; geometry and events are
// mirrored under a mutex so that reading them does not have to.
#pragma once

#include <SDL.h>

#include <bitset>
#include <deque>
#include <mutex>

#include "platform/desktop/window.h"
#include "platform/modules/desktop/backing_store.h"
#include "platform/modules/desktop/joysticks.h"

namespace pimora::platform::sdl {

// What a window wants of state that SDL keeps once for the process.
struct WindowPreferences {
  CursorHandle cursor = Cursor::Arrow();
  bool input_method = false;
  Box composition_area;
  bool screen_saver = true;
  std::bitset<Joysticks::kCount> joysticks;
};

class SdlWindow final : public Window {
 public:
  explicit SdlWindow(std::function<void()> on_event);
  ~SdlWindow() override;

  int32_t Id() const override { return id_; }
  std::optional<WindowEvent> TakeEvent() override;
  void InjectEvent(WindowEvent event) override;
  Box ClientBox() const override;
  Box FrameBox() const override;
  void MoveFrame(Point position) override;
  void ResizeClient(Size size) override;
  void SetResizable(bool resizable, Size minimum) override;
  bool EnterFullScreen(int32_t monitor, const std::optional<DisplayMode>& mode) override;
  void LeaveFullScreen() override;
  void Show() override;
  void Hide() override;
  void Minimize() override;
  void Restore() override;
  void Raise() override;
  bool IsMaximized() const override;
  void SetTopmost(bool topmost) override;
  void SetIcon(const Picture& icon) override;
  void AllowScreenSaver(bool allowed) override;
  void SetCursor(CursorHandle cursor) override;
  void CapturePointer(bool capture) override;
  void ConfinePointer(bool confine) override;
  bool IsUnderPointer() const override;
  void EnableInputMethod(bool enable) override;
  void SetCompositionArea(const Box& client_area) override;
  bool CaptureJoystick(int32_t index) override;
  Canvas LockCanvas() override { return store_.Lock(); }
  void Present(const Box& area) override;
  void ShowOverlay(OverlayLayer layer, Point position, Picture picture) override;
  void HideOverlay(OverlayLayer layer) override { ShowOverlay(layer, {}, {}); }
  Picture Snapshot() override { return store_.Snapshot(); }

  // The rest is for the video thread only.
  bool Open(const WindowOptions& options);
  SDL_Window* Handle() const { return handle_; }
  const WindowPreferences& Preferences() const { return preferences_; }
  bool IsDialog() const { return dialog_; }
  int32_t Owner() const { return owner_; }
  void Enqueue(WindowEvent event);
  void PresentAll();

  // Reads place and size back from SDL and reports what changed.
  void RefreshGeometry();

  // A window's visual is fixed at birth, so moving to or from OpenGL means a new native window.
  bool Rebuild(bool opengl);

 private:
  // Runs a request that may move or resize the window.
  void Rearrange(const std::function<void()>& request);
  void ChangePreferences(const std::function<void(WindowPreferences&)>& change);
  void PlaceFrame(Point position);
  bool HasFlag(uint32_t flag) const { return (SDL_GetWindowFlags(handle_) & flag) != 0; }

  const int32_t id_;
  const std::function<void()> on_event_;
  BackingStore store_;

  SDL_Window* handle_ = nullptr;
  WindowPreferences preferences_;
  Picture icon_;
  std::optional<Point> position_when_shown_;
  bool opengl_ = false;
  bool dialog_ = false;
  int32_t owner_ = 0;

  mutable std::mutex mutex_;  // Guards the three below; never held while calling out.
  Box client_box_;
  Box frame_box_;
  std::deque<WindowEvent> events_;
};

}  // namespace pimora::platform::sdl
