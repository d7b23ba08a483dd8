// What the window sprite offers to scripts and controls. The hook is in window_sprite_messages.cpp.
#include "sprite/window/window_sprite.h"

#include <memory>
#include <utility>

#include "engine/window/input/input_filter.h"
#include "engine/window/stereo/stereo_view.h"
#include "engine/window/window.h"
#include "platform/threads/message_queue.h"
#include "platform/threads/thread.h"

namespace pimora {
namespace {

bool WaitForWindowThread(platform::Waitable& event, uint32_t milliseconds) {
  platform::Waitable* const objects[] = {&event};
  return platform::MessageQueue::Current()->WaitServingSentCalls(objects, milliseconds).has_value();
}

}  // namespace

EWindowSpriteInterface::~EWindowSpriteInterface() {
  if (GetWindow() != nullptr) {
    const ScopedTreeUnlock unlock;
    DetachFromWindow();
  }
  const ScopedTreeLock lock;
  EWindowSpriteInterface::SetInputFilter(nullptr);
  DeleteAllSprites();
}

// The lock

ZAMError EWindowSpriteInterface::Lock(uint32_t milliseconds) { return lock_.Lock(milliseconds); }

ZAMError EWindowSpriteInterface::Unlock() { return lock_.Unlock(); }

bool EWindowSpriteInterface::IsOnWindowThread() const {
  return window_thread_id_ == platform::CurrentThreadId();
}

void EWindowSpriteInterface::ReleaseAllLocks() {
  if (IsOnWindowThread()) SuspendTreeLock();
}

void EWindowSpriteInterface::RestoreLocks() {
  if (IsOnWindowThread()) ResumeTreeLock();
}

// The window's thread

ZAMError EWindowSpriteInterface::CallOnWindowThread(std::function<void()> call, bool post) {
  EWindow* const window = GetWindow();
  if (window == nullptr || !call) return zamErrGeneral;
  if (window->IsWindowThread()) {
    call();
    return zamErrSuccess;
  }
  if (post) return SuccessIf(window->PostCall(std::move(call)));
  const ScopedTreeUnlock unlock;
  return SuccessIf(window->SendCall(std::move(call)));
}

void EWindowSpriteInterface::PumpMessages(uint32_t count, uint32_t milliseconds) {
  struct Batch {
    std::atomic<bool> cancelled = false;
    platform::Event done;
  };
  const auto batch = std::make_shared<Batch>();
  // Reports the end also when the window closes and drops the call.
  std::shared_ptr<void> report(nullptr, [batch](void*) { batch->done.Set(); });
  auto pump = [batch, count, report = std::move(report)] {
    for (uint32_t handled = 0; handled < count && !batch->cancelled; ++handled) {
      if (platform::MessageQueue::Current()->DispatchPending(1) == 0) break;
    }
    batch->done.Set();
  };

  const ScopedTreeUnlock unlock;
  if (CallOnWindowThread(std::move(pump), /*post=*/true).Failed()) return;
  if (WaitForWindowThread(batch->done, milliseconds)) return;
  batch->cancelled = true;
  WaitForWindowThread(batch->done, platform::kInfinite);
}

ZAMError EWindowSpriteInterface::SyncTimePaint(uint32_t milliseconds) {
  const ScopedTreeUnlock unlock;
  go_event_.Reset();
  tick_event_.Reset();
  return WaitForWindowThread(tick_event_, milliseconds) ? zamErrSuccess : zamErrTimeout;
}

// Commands

void EWindowSpriteInterface::FlushCommandQueue(bool enable) {
  const ScopedTreeLock lock;
  queue_enabled_ = enable;
  commands_.Clear();
}

ZAMError EWindowSpriteInterface::NotifyCommand(ESpriteInterface* sender, int32_t notification,
                                               int32_t parameter) {
  if (!queue_enabled_) return ESpriteInterface::NotifyCommand(sender, notification, parameter);
  if (sender == nullptr) return zamErrSuccess;

  std::u16string path(sender->GetSpriteID());
  for (const ESpriteInterface* container = sender->GetParentInterface();
       container != nullptr && container != this; container = container->GetParentInterface()) {
    if (container->GetSpriteID().IsEmpty()) continue;
    path = std::u16string(container->GetSpriteID()) + u'\\' + path;
  }
  QueueCommand(path, notification, parameter);
  return zamErrSuccess;
}

void EWindowSpriteInterface::QueueCommand(std::u16string_view full_id, int32_t notification,
                                          int32_t parameter) {
  commands_.Push({full_id, notification, parameter});
}

// Display

void EWindowSpriteInterface::AttachDisplaySprite(ESpriteServer* sprite) {
  const ScopedTreeLock lock;
  display_sprite_ = sprite;
  if (sprite == nullptr) return;
  AddSprite(0, sprite);
  sprite->SetVisible(true);
  AttachImage(sprite->GetImage());
}

void EWindowSpriteInterface::DetachDisplaySprite(ESpriteServer* sprite) {
  const ScopedTreeLock lock;
  if (sprite == nullptr || sprite != display_sprite_) return;
  RemoveSprite(sprite).Ignore();
  AttachImage(nullptr);
  display_sprite_ = nullptr;
}

void EWindowSpriteInterface::Update() {
  if (display_sprite_ != nullptr) display_sprite_->Update();
  ESpriteInterface::Update();
}

void EWindowSpriteInterface::ForgetChild(ESprite& child) {
  if (display_sprite_ == &child) display_sprite_ = nullptr;
  ESpriteInterface::ForgetChild(child);
}

void EWindowSpriteInterface::DetachAllSprites() {
  ESpriteInterface::DetachAllSprites();
  display_sprite_ = nullptr;
}

void EWindowSpriteInterface::OnImageChanged() {
  ESpriteInterface::OnImageChanged();
  const std::lock_guard lock(mapping_lock_);
  mapping_.image_size = {GetWidth(), GetHeight()};
}

void EWindowSpriteInterface::SetStereoView(I3DImageView* view) {
  const ScopedTreeLock lock;
  stereo_view_ = view;
}

void EWindowSpriteInterface::SetDestinationRect(const std::optional<Box>& destination) {
  const ScopedTreeLock lock;
  if (stereo_view_ != nullptr) {
    stereo_view_->SetDestinationRect(destination.value_or(Box{0, 0, GetWidth(), GetHeight()}))
        .Ignore();
  }
  if (destination == GetDestinationRect()) return;
  {
    const std::lock_guard mapping_lock(mapping_lock_);
    mapping_.destination = destination;
  }
  if (EWindow* window = GetWindow()) window->InvalidateRect(nullptr, /*erase=*/true);
}

ViewMapping EWindowSpriteInterface::GetMapping() const {
  const std::lock_guard lock(mapping_lock_);
  return mapping_;
}

Point EWindowSpriteInterface::ScreenToImage(Point point) const {
  const EWindow* const window = GetWindow();
  return ClientToImage(window != nullptr ? window->ScreenToClient(point) : point);
}

Point EWindowSpriteInterface::ImageToScreen(Point point) const {
  const EWindow* const window = GetWindow();
  return window != nullptr ? window->ClientToScreen(ImageToClient(point)) : ImageToClient(point);
}

bool EWindowSpriteInterface::InvalidateRect(const Rect* rect) {
  const ScopedTreeLock lock;
  EWindow* const window = GetWindow();
  if (rect == nullptr) {
    ESpriteInterface::InvalidateRect(nullptr);
    if (window != nullptr) window->InvalidateRect(nullptr, /*erase=*/false);
    return true;
  }

  Rect area = *rect;
  if (!RecordDirtyRect(area)) return false;
  area = GetMapping().AffectedClientArea(area);
  if (window != nullptr) window->InvalidateRect(&area, /*erase=*/false);
  return true;
}

// Input

void EWindowSpriteInterface::SetInputFilter(EInputFilter* filter) {
  const ScopedTreeLock lock;
  if (filter == input_filter_) return;
  // Closing comes back here, and must then find nothing left to do.
  if (EInputFilter* previous = std::exchange(input_filter_, nullptr)) previous->CloseFilter();
  input_filter_ = filter;
}

void EWindowSpriteInterface::CallMouseMove() {
  EWindow* const window = GetWindow();
  if (window == nullptr) return;
  const Point client = window->ScreenToClient(EWindow::GetCursorPos());
  const Point point = ClientToImage(client);
  const bool over_window = window->IsUnderCursor();

  const ScopedTreeLock lock;
  const bool over_image = over_window && Rect::At({}, {GetWidth(), GetHeight()}).Contains(point);
  if (!over_image && GetCapture() == nullptr) return OnMouseLeave(0, point);

  const Rect client_area = window->GetClientRect();
  if (client.x > client_area.right || client.y > client_area.bottom) return;
  OnMouseMove(0, point);
  if (IsOnWindowThread()) {
    OnSetCursor(point);
  } else {
    window->PostMessage({.type = MessageType::kSetCursor, .point = client});
  }
}

void EWindowSpriteInterface::Enable(bool enable) {
  EWindow* const window = GetWindow();
  if (window != nullptr) window->EnableWindow(enable);
  ESpriteInterface::Enable(enable);
  if (enable || GetHover() == nullptr) return;
  OnMouseLeave(0, window != nullptr ? window->ScreenToClient(EWindow::GetCursorPos()) : Point{});
}

bool EWindowSpriteInterface::OnKeyMessage(EWindow* window, const WindowMessage& message) {
  if (ESpriteInterface::OnKeyMessage(window, message)) return true;
  if (message.type != MessageType::kKeyDown || message.code != platform::kKeyTab) return false;
  MoveFocus(/*forward=*/(EWindow::GetKeyModifiers() & platform::kModifierShift) == 0);
  return true;
}

void EWindowSpriteInterface::SetCapture(ESpriteInterface* sprite) {
  if (EWindow* window = GetWindow()) window->SetCapture();
  ESpriteInterface::SetCapture(sprite);
}

void EWindowSpriteInterface::ReleaseCapture(ESpriteInterface* sprite) {
  if (EWindow* window = GetWindow()) window->ReleaseCapture();
  ESpriteInterface::ReleaseCapture(sprite);
}

}  // namespace pimora
