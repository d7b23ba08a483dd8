// The engine's side of one window.
//
// A window belongs to the thread that called Create(). Its messages travel through that thread's
// platform::MessageQueue, so they are delivered whenever the thread pumps, and each one passes the
// input filter, then the hook, then the default handling. Every operation may be called from any
// thread; those that need a native window do nothing, or fail, without one.
//
// Lock order: a caller's own locks, then the attachment lock, then a stereo view's frame lock, then
// the window's private state.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "engine/window/window_dc.h"
#include "engine/window/window_interface.h"
#include "engine/window/window_message.h"
#include "platform/desktop/window.h"
#include "platform/threads/wait.h"

namespace pimora {

namespace platform {
class MessageQueue;
}

class EInputFilter;

class EWindow : public ZAMObject {
  ZAM_CLASS(EWindow, ZAMObject);

  explicit EWindow(EWindowInterface* hook = nullptr);
  ~EWindow() override;

  // Makes the window, still hidden, and delivers kCreate before it returns.
  virtual ZAMError Create(const platform::WindowOptions& options);
  virtual ZAMError Destroy();

  virtual intptr_t WindowProc(const WindowMessage& message);
  virtual intptr_t DefaultWindowProc(const WindowMessage& message);

  // Attachments, both borrowed. When SetWindowInterface() returns, no other thread is still inside
  // the old hook, so do not call it holding a lock which that hook waits for.
  void SetWindowInterface(EWindowInterface* hook);
  void SetInputFilter(EInputFilter* filter);

  bool IsWindow() const { return Native() != nullptr; }
  bool IsWindowThread() const;
  // What scripts and plug-ins know the window by; 0 while there is none.
  int32_t GetHandle() const;
  // For icons, overlays and the like. Null while there is no window.
  std::shared_ptr<platform::Window> Native() const;

  // Messages and calls. All are dropped once the window is destroyed. A sender waits for the result
  // and serves calls sent to its own thread meanwhile; on the window's thread it is a plain call.
  bool PostMessage(WindowMessage message);
  intptr_t SendMessage(const WindowMessage& message);
  std::optional<intptr_t> SendMessageTimeout(WindowMessage message, uint32_t timeout);
  bool PostCall(std::function<void()> call);
  bool SendCall(std::function<void()> call);
  // Ends the message loop of the window's thread.
  bool PostQuit();

  // Ticks that were missed are skipped, not made up for.
  bool SetTimer(int32_t id, uint32_t interval);
  bool KillTimer(int32_t id);

  // Painting. Invalid areas (null: the whole client area) gather until one kPaint covers them all.
  void InvalidateRect(const Rect* rect, bool erase);
  std::optional<Rect> GetUpdateRect() const;
  // Delivers the pending kPaint, if any, before it returns.
  void UpdateWindow();
  // Takes the invalid area and confines drawing to it.
  WindowDC BeginPaint();
  WindowDC GetDC() const;

  // Geometry. The window rectangle includes the frame and is in screen coordinates.
  Rect GetWindowRect() const;
  Rect GetClientRect() const;
  Point ClientToScreen(Point point) const;
  Point ScreenToClient(Point point) const;
  void MoveWindow(Point frame_position, Size client_size);

  // The first showing also delivers kActivate, kSetFocus, kSize and kMove.
  void ShowWindow();
  void SetIcon(const platform::Picture& icon);

  // A disabled window hears nothing from keyboard and pointer, and cannot be closed.
  void EnableWindow(bool enable) { enabled_ = enable; }
  bool IsWindowEnabled() const { return enabled_; }

  // The pointer. Giving up a capture delivers kCaptureChanged.
  void SetCapture();
  void ReleaseCapture();
  bool HasCapture() const { return has_capture_; }
  bool IsUnderCursor() const;
  // Null hides the pointer over this window.
  void SetCursor(const platform::CursorHandle& cursor);
  static Point GetCursorPos();
  static void SetCursorPos(Point screen_position);

  // Where the input method opens its window: the caret, in client coordinates. Set it whenever the
  // caret moves, since some input methods announce a composition only when it is finished.
  void SetCompositionArea(const Rect& caret);

  // platform::KeyModifier bits, as of the input that the calling thread is handling or last
  // handled.
  static int32_t GetKeyModifiers();

 protected:
  // Without double clicks the second press is an ordinary one.
  void EnableDoubleClicks(bool enable) { double_clicks_ = enable; }
  // Whether areas invalidated with `erase` start out black.
  void EnableBackground(bool enable) { has_background_ = enable; }

  std::recursive_mutex& AttachmentLock() { return attachment_lock_; }

 private:
  // A window's ties to the desktop and to its thread, replaced as a whole.
  struct Binding {
    std::shared_ptr<platform::Window> native;
    std::shared_ptr<platform::MessageQueue> queue;
    std::shared_ptr<const bool> life;  // Queued work holds it weakly, and is void without it.
  };

  Binding GetBinding() const;
  void Unbind();
  void Paint();
  void Validate();

  // In window_events.cpp.
  void DeliverNextEvent();
  void DeliverKey(const platform::WindowEvent& event);
  void DeliverPointer(const platform::WindowEvent& event);
  void DeliverInput(const platform::WindowEvent& event);
  void GainFocus();
  void LoseFocus(bool stays_on_thread);
  static bool IsWindowOfThisThread(int32_t handle);

  std::recursive_mutex attachment_lock_;
  EInputFilter* filter_ = nullptr;
  EWindowInterface* hook_ = nullptr;
  // Shared with every HandleMessage() in progress; the last holder to let go sets `hook_released_`.
  std::shared_ptr<void> hook_lease_;
  std::shared_ptr<platform::Event> hook_released_;

  mutable std::mutex state_lock_;
  Binding binding_;
  std::vector<Rect> invalid_;
  bool erase_pending_ = false;
  platform::CursorHandle cursor_;

  std::atomic<bool> enabled_ = true;
  std::atomic<bool> has_capture_ = false;
  std::atomic<bool> double_clicks_ = false;
  std::atomic<bool> has_background_ = true;

  // For the window's thread only.
  bool shown_ = false;
  bool has_focus_ = false;
};

}  // namespace pimora
