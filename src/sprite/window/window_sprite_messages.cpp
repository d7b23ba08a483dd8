// The window sprite as the hook of its window. All of this runs on the window's thread.
#include <algorithm>

#include "base/diagnostics/trace.h"
#include "engine/window/input/input_filter.h"
#include "engine/window/window.h"
#include "platform/threads/clock.h"
#include "platform/threads/thread.h"
#include "sprite/window/window_sprite.h"

namespace pimora {
namespace {

// Milliseconds.
constexpr uint32_t kFrameInterval = 16;
constexpr uint32_t kLongestHoldUp = 100;
constexpr uint32_t kLongestDroppedTick = 10;  // Its time is lost, not carried over.
constexpr uint32_t kLongestTick = 10000;

// The filter keeps track of what is held down, so it hears of every release.
bool IsRelease(MessageType type) {
  return type == MessageType::kKeyUp || type == MessageType::kLButtonUp ||
         type == MessageType::kRButtonUp;
}

}  // namespace

void EWindowSpriteInterface::AttachWindow(EWindow* window) {
  WindowSpriteHook::AttachWindow(window);
  last_tick_ = platform::TickCount();
}

void EWindowSpriteInterface::OpenPopupMenu(Point corner, std::vector<PopupMenu::Item> items) {
  if (EWindow* window = GetWindow()) menu_.Open(*window, ImageToClient(corner), std::move(items));
}

void EWindowSpriteInterface::ClosePopupMenu() {
  if (EWindow* window = GetWindow()) menu_.Close(*window);
}

bool EWindowSpriteInterface::PreTranslateMessage(WindowMessage& message) {
  if (EWindow* window = GetWindow(); window && menu_.HandleMessage(*window, message)) return true;
  if (IsMappedPointerMessage(message.type)) message.point = ClientToImage(message.point);
  return false;
}

intptr_t EWindowSpriteInterface::HandleMessage(EWindow& window, const WindowMessage& message) {
  window_thread_id_ = platform::CurrentThreadId();
  if (message.type == MessageType::kPaint || message.type == MessageType::kTimer) {
    tick_event_.Set();
    go_event_.Wait(kLongestHoldUp);
  }
  if (message.type == MessageType::kPaint) {
    Paint(window);
    return 0;
  }

  ScopedTreeLock lock;
  const bool handled = Dispatch(window, message) || OnKeyMessage(&window, message);
  if (!handled || IsRelease(message.type)) PassToFilter(message);
  lock.Release();
  return handled ? 0 : WindowSpriteHook::HandleMessage(window, message);
}

// True when nobody else is to see the message.
bool EWindowSpriteInterface::Dispatch(EWindow& window, const WindowMessage& message) {
  using enum MessageType;
  switch (message.type) {
    case kCreate:
      window.SetTimer(kFrameTimerId, kFrameInterval);
      return false;
    case kActivate:
      if (message.code == kInactive) ReleaseCapture(nullptr);
      return false;
    case kSetFocus:
      OnSetFocus();
      return false;
    case kKillFocus:
      OnKillFocus();
      return false;
    case kTimer:
      return Tick(message.code);
    case kSetCursor:
      return OnSetCursor(ClientToImage(message.point));
    case kMouseMove:
      OnMouseMove(message.flags, message.point);
      return false;
    case kMouseWheel:
      OnMouseWheel(message.flags, message.code, ScreenToImage(message.point));
      return false;
    case kMouseLeave:
      CallMouseMove();
      PassToFilter(message);
      return true;
    case kLButtonDown:
      return OnLButtonDown(message.flags, message.point);
    case kLButtonUp:
      return OnLButtonUp(message.flags, message.point);
    case kLButtonDblClk:
      return OnLButtonDblClk(message.flags, message.point);
    case kRButtonDown:
      return OnRButtonDown(message.flags, message.point);
    case kRButtonUp:
      return OnRButtonUp(message.flags, message.point);
    case kRButtonDblClk:
      return OnRButtonDblClk(message.flags, message.point);
    default:
      return false;
  }
}

bool EWindowSpriteInterface::Tick(int32_t timer_id) {
  const uint32_t now = platform::TickCount();
  const uint32_t elapsed = now - last_tick_.exchange(now);
  if (elapsed > kLongestDroppedTick) AdvanceTime(std::min(elapsed, kLongestTick));
  return OnTimer(timer_id);
}

void EWindowSpriteInterface::PassToFilter(WindowMessage message) {
  if (input_filter_ != nullptr) input_filter_->FilterMessage(message);
}

void EWindowSpriteInterface::Paint(EWindow& window) {
  ScopedTreeLock lock;
  // Even without an image: a root that stayed wholly dirty would ask for no further paint.
  Update();
  ESpriteServer& shown = display_sprite_ != nullptr ? *display_sprite_ : *this;
  const PIXImageBuffer* const image = shown.GetImage();

  if (image != nullptr && stereo_view_ != nullptr) {
    // Any erasing must be over before the view draws through a context of its own.
    window.BeginPaint();
    if (Presenter::PresentStereo(*stereo_view_, *image, shown.GetStereoBuffer().GetImage())) return;
    zamDebugTrace("Failed to view stereo image.\n");
    window.InvalidateRect(nullptr, /*erase=*/false);
  }

  WindowDC dc = window.BeginPaint();
  if (image != nullptr) presenter_.Present(dc, *image, GetDestinationRect());
  // The pixels are copied, so scripts need not wait until they have reached the screen.
  lock.Release();
}

}  // namespace pimora
