// The root of one window's sprite tree, and that window's hook.
//
// On the window's thread it turns messages into operations on the tree, each under the tree lock,
// and shows the composed image. In the other direction it queues what the controls report, for a
// script to collect. The image may be shown stretched; the tree and the input filter only ever see
// the coordinates of the image.
//
// Commands, coordinate mapping, the paint handshake and calls to the window's thread need no lock.
// A subclass that overrides HandleMessage() calls DetachFromWindow() first in its destructor.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "engine/window/input/window_sprite_hook.h"
#include "sprite/core/sprite_interface.h"
#include "sprite/core/tree_lock.h"
#include "sprite/window/command_queue.h"
#include "sprite/window/popup_menu.h"
#include "sprite/window/presenter.h"

namespace pimora {

class EWindowSpriteInterface : public ESpriteInterface, public WindowSpriteHook {
  ZAM_CLASS(EWindowSpriteInterface, ESpriteInterface, EWindowInterface);
  using ESpriteInterface::IsKindOf;

  EWindowSpriteInterface() = default;
  ~EWindowSpriteInterface() override;

  // The tree lock, with the levels that are taken here counted apart; see WindowLock.
  virtual ZAMError Lock(uint32_t milliseconds = platform::kInfinite);
  virtual ZAMError Unlock();
  uint32_t GetLockLevels() const { return lock_.Levels(); }
  // For the window's thread while it waits for another one; elsewhere they do nothing.
  virtual void ReleaseAllLocks();
  virtual void RestoreLocks();

  // The window's thread. Whoever waits for it here sets its lock levels aside meanwhile.

  // On that thread it is a plain call. Fails when the call will not be made.
  ZAMError CallOnWindowThread(std::function<void()> call, bool post);
  // Has up to `count` pending messages handled. After `milliseconds` no further one is begun.
  void PumpMessages(uint32_t count, uint32_t milliseconds);

  // Waits for the next paint or timer message, and from then on holds up each of them for at most
  // 100 ms, until AsyncTimePaint().
  ZAMError SyncTimePaint(uint32_t milliseconds);
  void AsyncTimePaint() { go_event_.Set(); }

  // Commands. While the queue is off, the controls' notifications pass by to the parent.

  void EnableCommandQueue(bool enable) { queue_enabled_ = enable; }
  void FlushCommandQueue(bool enable);
  ZAMError NotifyCommand(ESpriteInterface* sender, int32_t notification,
                         int32_t parameter) override;
  void QueueCommand(std::u16string_view full_id, int32_t notification, int32_t parameter) override;
  void QueueCommand(EWndSpriteCmd command) { commands_.Push(std::move(command)); }
  // zamErrTimeout when none came, zamErrGeneral when another thread was quicker.
  ZAMError GetCommand(EWndSpriteCmd& command, uint32_t milliseconds, bool remove = true) {
    return commands_.PeekCommand(command, milliseconds, remove);
  }

  // Display.

  // The sprite whose image is shown. It becomes a borrowed child, and shares that image.
  void AttachDisplaySprite(ESpriteServer* sprite);
  void DetachDisplaySprite(ESpriteServer* sprite);
  // Also has the display sprite compose, since its image is the one that is shown.
  void Update() override;

  // Borrowed.
  void SetStereoView(I3DImageView* view);
  I3DImageView* GetStereoView() const { return stereo_view_; }

  // Where the image goes in the client area; without a box, to the corner and unstretched.
  void SetDestinationRect(const std::optional<Box>& destination);
  std::optional<Box> GetDestinationRect() const { return GetMapping().destination; }
  Point ClientToImage(Point point) const { return GetMapping().ClientToImage(point); }
  Point ImageToClient(Point point) const override { return GetMapping().ImageToClient(point); }
  Point ScreenToImage(Point point) const;
  Point ImageToScreen(Point point) const;

  // The desktop's windows have no alpha channel, so only turning this off succeeds.
  ZAMError SetLayeredWindow(bool layered) const { return SuccessIf(!layered && GetWindow()); }

  // Input.

  void SetInputFilter(EInputFilter* filter) override;
  // Tells the tree again where the pointer is, for when sprites have moved under it.
  void CallMouseMove();
  // At a point of the image. The choice reaches the focused control as a kCommand message.
  void OpenPopupMenu(Point corner, std::vector<PopupMenu::Item> items);
  void ClosePopupMenu();

  void DetachAllSprites() override;
  bool InvalidateRect(const Rect* rect) override;
  void Enable(bool enable) override;
  bool OnKeyMessage(EWindow* window, const WindowMessage& message) override;
  void SetCapture(ESpriteInterface* sprite) override;
  void ReleaseCapture(ESpriteInterface* sprite) override;

  // As the hook.

  void AttachWindow(EWindow* window) override;
  intptr_t HandleMessage(EWindow& window, const WindowMessage& message) override;
  bool PreTranslateMessage(WindowMessage& message) override;

 protected:
  void OnImageChanged() override;
  void ForgetChild(ESprite& child) override;

 private:
  ViewMapping GetMapping() const;
  bool IsOnWindowThread() const;

  // In window_sprite_messages.cpp.
  bool Dispatch(EWindow& window, const WindowMessage& message);
  bool Tick(int32_t timer_id);
  void Paint(EWindow& window);
  void PassToFilter(WindowMessage message);

  WindowLock lock_;
  std::atomic<uint32_t> window_thread_id_ = 0;  // 0 until the first message.

  platform::Event tick_event_;
  platform::Event go_event_{platform::Event::Mode::kManualReset, /*set=*/true};
  std::atomic<uint32_t> last_tick_ = 0;

  std::atomic<bool> queue_enabled_ = false;
  CommandQueue commands_;

  // Messages are mapped before the tree lock may be taken, so this has a lock of its own.
  mutable std::mutex mapping_lock_;
  ViewMapping mapping_;

  EInputFilter* input_filter_ = nullptr;
  ESpriteServer* display_sprite_ = nullptr;
  I3DImageView* stereo_view_ = nullptr;
  Presenter presenter_;
  PopupMenu menu_;
};

inline EWindowSpriteInterface* CastToEWindowSpriteInterface(ZAMObject* object) {
  return CastTo<EWindowSpriteInterface>(object);
}

}  // namespace pimora
