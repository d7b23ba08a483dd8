/*
 * Creates the game's window, applies its level and options, and reacts to messages about its size,
 * activation and display. Changes to a living window run on its own thread through OnWindowThread.
 * HasLevel and HasOption read the stored values, so a new value is stored first and applied
 * afterwards. A full-screen level does not mean that the window covers the monitor now: covering_
 * tells that, and while active_ is false the change waits for Activate. An exclusive window that
 * loses the focus posts itself a timer message, which leads to TakeFocusBack.
 */
#include "engine/window/game_window.h"

#include <utility>

#include "engine/window/native_geometry.h"
#include "engine/window/stereo/stereo_view.h"
#include "platform/threads/message_queue.h"

namespace pimora {
namespace {

constexpr ZAMError kAlreadyCreated = u"既にウィンドウは作成されています。";
constexpr ZAMError kCreateFailed = u"ゲームウィンドウの作成に失敗しました。";
constexpr ZAMError kNotCreated = u"ゲームウィンドウは作成されていません。";

// Only the low 16 bits are options. Above them the argument may ask for the input method to be
// switched on as well, which the platform leaves to the player: with kOptionIme text input is
// open and the input method can be used, but its own on and off state is not the window's.
constexpr uint32_t kOptionMask = 0xFFFF;
constexpr int32_t kReactivationTimerId = 0;

Point CentreOnPrimaryMonitor(Size size) {
  const std::optional<platform::Monitor> primary = platform::GetMonitor(0);
  if (!primary) return {};
  const platform::Box& bounds = primary->bounds;
  // On a 1920x1080 monitor at (0, 0), an 800x600 window goes to (560, 240). A size larger than the
  // monitor gives a corner outside it, which Create passes through ClampToMonitor.
  return {bounds.x + (bounds.width - size.width) / 2, bounds.y + (bounds.height - size.height) / 2};
}

bool IsPossibleSize(Size size) {
  return !size.IsEmpty() && std::max(size.width, size.height) <= platform::kMaxWindowSide;
}

}  // namespace

EGameWindow::~EGameWindow() { Close().Ignore(); }

ZAMError EGameWindow::Create(std::u16string_view caption, int32_t level, Size size,
                             int32_t bits_per_pixel, int32_t frequency,
                             std::optional<Point> position) {
  if (created_) return kAlreadyCreated;
  if (!IsPossibleSize(size)) return kCreateFailed;

  cooperation_level_ = level;
  origin_ = Point{};
  requested_size_ = size;
  view_size_ = size;
  display_size_ = size;
  // The depth asked for is not kept; the getter reports the fixed depth of EDisplayMode.
  bits_per_pixel_ = EDisplayMode::GetCurrentBitsPerPixel();
  frequency_ = 0;
  option_flags_ = kOptionBlackBackground;
  active_ = true;
  reactivate_pending_ = true;

  const Point corner = ClampToMonitor(position ? *position : CentreOnPrimaryMonitor(size), size);
  const platform::WindowOptions options{std::u16string(caption), ToNative(size), ToNative(corner),
                                        HasLevel(kCooperationExclusive)};
  if (EWindow::Create(options).Failed()) return kCreateFailed;
  // WindowProc tests this flag, so messages that arrive while the window is being made skip the
  // game's own handling.
  created_ = true;
  ApplyOptions();
  // The lock lasts for the whole if statement, so SetStereoView cannot swap the view during the
  // attachment.
  if (const std::lock_guard lock(AttachmentLock()); stereo_view_ != nullptr) {
    stereo_view_->AttachWindow(this).Ignore();
  }

  // The window manager adds the frame, and grants the full screen, only to a visible window.
  ShowWindow();
  RememberNormalRect();
  if (HasLevel(kCooperationFullScreen) &&
      SelectDisplayMode(size, bits_per_pixel, frequency).Failed()) {
    // Level 7 becomes 1 here: the cursor is still confined, but the window is no longer topmost,
    // and the priority below is not raised.
    cooperation_level_ &= ~(kCooperationFullScreen | kCooperationExclusive);
    Native()->SetTopmost(false);
  }
  Native()->Raise();
  ApplyConfinement();
  if (HasLevel(kCooperationExclusive)) platform::SetHighProcessPriority(true);
  return zamErrSuccess;
}

ZAMError EGameWindow::Close() {
  if (!created_) return kNotCreated;
  // The desktop's mode is restored and the view detached while the native window still exists. The
  // flags are cleared last, so a second Close returns kNotCreated.
  const auto close = [this] {
    if (HasLevel(kCooperationExclusive)) platform::SetHighProcessPriority(false);
    RestoreDesktopMode();
    if (const std::lock_guard lock(AttachmentLock()); stereo_view_ != nullptr) {
      stereo_view_->DetachWindow().Ignore();
    }
    Destroy().Ignore();
    covering_ = false;
    created_ = false;
  };
  // The window's thread may have ended without closing it.
  if (!SendCall(close)) close();
  return zamErrSuccess;
}

ZAMError EGameWindow::OnWindowThread(const std::function<ZAMError()>& change) {
  // This result stands if the window's thread cannot run the call.
  ZAMError result = kNotCreated;
  SendCall([&] { result = change(); });
  return result;
}

ZAMError EGameWindow::ChangeDisplaySize(Size size, int32_t bits_per_pixel, int32_t frequency) {
  return OnWindowThread([&] {
    if (!IsPossibleSize(size)) return zamErrInvalidParam;
    // A full-screen window in use changes at once. Otherwise the size is stored, and an ordinary
    // window is also resized below.
    if (covering_ && active_) return SelectDisplayMode(size, bits_per_pixel, frequency);

    requested_size_ = size;
    if (HasLevel(kCooperationFullScreen)) frequency_ = frequency;
    if (!covering_) {
      // Comes before the resizing, because ApplyOptions passes on a size derived from
      // requested_size_.
      ApplyOptions();
      ResizeToRequested();
    }
    return zamErrSuccess;
  });
}

ZAMError EGameWindow::ChangeCooperationLevel(int32_t level) {
  if (level == cooperation_level_) return zamErrSuccess;
  if (!created_) {
    cooperation_level_ = level;
    return zamErrSuccess;
  }
  return OnWindowThread([&] { return ApplyCooperationLevel(level); });
}

ZAMError EGameWindow::ApplyCooperationLevel(int32_t level) {
  // From here HasLevel answers for the new level, while `previous` serves to undo it and to find
  // what changed.
  const int32_t previous = cooperation_level_.exchange(level);
  if (!HasLevel(kCooperationFullScreen)) {
    LeaveFullScreen();
  } else if (!covering_ && active_) {
    if (const ZAMError error = EnterFullScreen(); error.Failed()) {
      // Nothing else has been applied yet, so putting the number back is enough.
      cooperation_level_ = previous;
      return error;
    }
  }

  // Going from 3 to 7 gives 4, so only the exclusive part is switched. Going from 7 to 1 gives 6,
  // and the cursor's confinement is left alone.
  const int32_t changed = previous ^ level;
  if ((changed & kCooperationExclusive) != 0) {
    Native()->SetTopmost(HasLevel(kCooperationExclusive));
    platform::SetHighProcessPriority(HasLevel(kCooperationExclusive));
  }
  ApplyConfinement();
  if ((changed & kCooperationConfineCursor) != 0 && !HasLevel(kCooperationConfineCursor)) {
    ReleaseCapture();
  }
  if (!covering_) SettleWindowMode();
  return zamErrSuccess;
}

ZAMError EGameWindow::SetOptionFlags(uint32_t flags) {
  if (flags == option_flags_) return zamErrSuccess;
  if (!created_) {
    option_flags_ = flags & kOptionMask;
    return zamErrSuccess;
  }
  return OnWindowThread([&] {
    option_flags_ = flags & kOptionMask;
    if (covering_) {
      ApplyOptions();
    } else {
      SettleWindowMode();
    }
    return zamErrSuccess;
  });
}

void EGameWindow::ApplyOptions() {
  EnableDoubleClicks(HasOption(kOptionDoubleClicks));
  EnableBackground(HasOption(kOptionBlackBackground));

  const auto native = Native();
  native->EnableInputMethod(HasOption(kOptionIme));
  // HasOption is true if at least one of the bits is set, so either option alone lets the screen
  // saver run.
  native->AllowScreenSaver(HasOption(kOptionScreenSaver | kOptionMonitorPower));
  if (covering_) return;
  const Size requested = requested_size_;
  // For a request of 640x480 the second argument is 320x240, so this must run again whenever the
  // requested size changes.
  native->SetResizable(HasOption(kOptionResize), {requested.width / 2, requested.height / 2});
}

void EGameWindow::ApplyConfinement() {
  // Has to be called after each change of one of these three conditions, since nothing else
  // updates the pointer.
  Native()->ConfinePointer(active_ && HasLevel(kCooperationConfineCursor) && !view_full_screen_);
}

void EGameWindow::SetStereoView(I3DImageView* view) {
  const std::lock_guard lock(AttachmentLock());
  if (view == stereo_view_) return;
  // The old view is detached before the new one is stored. Without a window the new view only
  // waits, and Create attaches it.
  if (stereo_view_ != nullptr) stereo_view_->DetachWindow().Ignore();
  stereo_view_ = view;
  if (!IsWindow()) return;
  if (stereo_view_ != nullptr) stereo_view_->AttachWindow(this).Ignore();
  InvalidateRect(nullptr, /*erase=*/true);
}

// Messages

intptr_t EGameWindow::WindowProc(const WindowMessage& message) {
  // A result from the view ends the handling here. The lock is released after this statement and
  // is not held during the switch.
  if (const std::lock_guard lock(AttachmentLock()); stereo_view_ != nullptr) {
    if (const std::optional<intptr_t> result = stereo_view_->FilterMessage(message)) return *result;
  }
  if (!created_) return EWindow::WindowProc(message);

  switch (message.type) {
    case MessageType::kSize:
      // The size that the window manager settled on is taken as it is.
      FitViewToClient();
      RememberNormalRect();
      break;
    case MessageType::kMove:
      RememberNormalRect();
      break;
    case MessageType::kActivate:
      HandleActivation(message);
      break;
    case MessageType::kDisplayChange:
      // The monitor's mode may have changed under a full-screen window, so the full screen is set
      // up again.
      if (covering_ && active_) EnterFullScreen().Ignore();
      break;
    case MessageType::kSysKeyDown:
      // A window manager that takes Alt+F4 for itself asks for the close instead, and then the
      // window never hears the key. When it does hear it, in a window too, it closes itself.
      if (HasOption(kOptionClose) && message.code == platform::kKeyF4) {
        PostMessage({MessageType::kClose});
      }
      break;
    case MessageType::kCloseRequest:
      // Returning 0 drops the request before the base class sees it.
      if (!HasOption(kOptionClose)) return 0;
      break;
    case MessageType::kTimer:
      if (message.code == kReactivationTimerId) TakeFocusBack();
      break;
    default:
      break;
  }
  return EWindow::WindowProc(message);
}

intptr_t EGameWindow::DefaultWindowProc(const WindowMessage& message) {
  switch (message.type) {
    case MessageType::kSetCursor:
      SetCursor(nullptr);
      return 0;
    case MessageType::kClose:  // Ending the game is up to the script.
      return 0;
    default:
      return EWindow::DefaultWindowProc(message);
  }
}

void EGameWindow::HandleActivation(const WindowMessage& message) {
  // A loss of focus with kFocusStaysOnThread counts as still active. The tests of active_ below
  // let repeated messages pass without effect.
  if (message.code != kInactive || (message.flags & kFocusStaysOnThread) != 0) {
    if (!active_) Activate();
  } else if (active_) {
    Deactivate();
  }
}

void EGameWindow::Activate() {
  // Set first, because ApplyConfinement below reads it.
  active_ = true;
  if (HasLevel(kCooperationFullScreen)) {
    Native()->Restore();
    if (EnterFullScreen().Failed()) {
      // What was asked for in the background cannot be had, so the game goes on in a window.
      ApplyCooperationLevel(cooperation_level_ & ~(kCooperationFullScreen | kCooperationExclusive))
          .Ignore();
    }
    PostMessage(
        {MessageType::kSize});  // The view may have changed, and nobody is there to be told.
  }
  ApplyConfinement();
  if (HasLevel(kCooperationConfineCursor)) {
    PostMessage({.type = MessageType::kSetCursor, .point = ScreenToClient(GetCursorPos())});
  }
  OnActivate();
}

void EGameWindow::Deactivate() {
  if (HasLevel(kCooperationExclusive)) {
    reactivate_pending_ = true;
    // The message is posted, so the focus is taken back only after the current activation message
    // has been dealt with. active_ stays true meanwhile, and the full screen is kept.
    PostMessage({MessageType::kTimer, kReactivationTimerId});
  } else {
    active_ = false;
    ApplyConfinement();
    if (covering_) {
      // The desktop gets its mode back before the window is minimised. Activate reverses both with
      // Restore and EnterFullScreen.
      RestoreDesktopMode();
      Native()->Minimize();
    }
  }
  OnInactivate();
}

void EGameWindow::TakeFocusBack() {
  // Clearing the flag makes several waiting timer messages raise the window once. The level is
  // tested again because it may have changed since the message was posted.
  if (!HasLevel(kCooperationExclusive) || !std::exchange(reactivate_pending_, false)) return;
  Native()->Raise();
  const auto monitor = EDisplayMode::GetMonitorInfo(GetWindowRect());
  // If the game shows 800x600 and the monitor is now at 1920x1080, the mode was lost along with
  // the focus and is set again.
  if (covering_ && monitor && FromNative(monitor->current_mode.size) != GetDisplaySize()) {
    EnterFullScreen().Ignore();
  }
}

bool EGameWindow::PumpMessages(uint32_t duration, const EWindow* window) {
  platform::MessageQueue& queue = *platform::MessageQueue::Current();
  const platform::MessageFilter filter{window};
  const platform::Deadline deadline(duration);
  // The queue is read before the deadline is tested, so one waiting message is handled even if the
  // time is already up.
  do {
    if (const std::optional<platform::Message> message = queue.Take(filter)) {
      if (message->IsQuit()) return true;
      message->Dispatch();
    } else {
      // Sleeps until a message that passes the filter arrives or the remaining time is over,
      // instead of spinning on an empty queue.
      queue.WaitForAnyOrMessage({}, deadline.Remaining(), filter);
    }
  } while (!deadline.Expired());
  return false;
}

}  // namespace pimora
