/*
 * Ties an engine window to a native window and to the message queue of the thread that created it.
 * Input, posted and sent calls, timers and paint requests pass through that queue and mostly end
 * in WindowProc(). The binding is installed and removed as a whole, and work wrapped in
 * WhileAlive() does nothing once the binding's life token is gone. state_lock_ is not recursive,
 * so it is released before messages are delivered or members that take it are called.
 */
#include "engine/window/window.h"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/window/input/input_filter.h"
#include "engine/window/native_geometry.h"
#include "platform/threads/message_queue.h"

namespace pimora {
namespace {

constexpr ZAMError kCreateFailed = u"ウィンドウの作成に失敗しました。";
constexpr ZAMError kDestroyFailed = u"ウィンドウの破棄に失敗しました。";

// Beyond this many separate areas, one larger paint is cheaper than many small ones.
constexpr size_t kMaxInvalidAreas = 8;

// Handles are never reused, so those of destroyed windows may stay.
thread_local std::set<int32_t> windows_of_this_thread;

// The token is tested when the task starts, not when it is queued, and is not held while the task
// runs. A task may therefore destroy the window itself.
platform::Task WhileAlive(std::weak_ptr<const bool> life, platform::Task task) {
  return [life = std::move(life), task = std::move(task)] {
    if (!life.expired()) task();
  };
}

// Adds `area` so that no two entries overlap.
void AddArea(std::vector<Rect>& areas, Rect area) {
  for (auto other = areas.begin(); other != areas.end();) {
    if (areas.size() < kMaxInvalidAreas && other->Intersection(area).IsEmpty()) {
      ++other;
      // With eight entries present, the first is merged even if it lies apart. That leaves seven,
      // so the final push makes eight at most.
      continue;
    }
    area = area.Union(*other);
    areas.erase(other);
    // The merged area is larger and may now overlap entries already passed, so the search starts
    // again.
    other = areas.begin();
  }
  areas.push_back(area);
}

}  // namespace

EWindow::EWindow(EWindowInterface* hook) { SetWindowInterface(hook); }

EWindow::~EWindow() {
  // Destroying first means there is no window left when the hook is removed, so
  // SetWindowInterface() returns without waiting.
  EWindow::Destroy().Ignore();
  SetWindowInterface(nullptr);
  SetInputFilter(nullptr);
}

// Life cycle

ZAMError EWindow::Create(const platform::WindowOptions& options) {
  if (IsWindow()) return kCreateFailed;

  // The token must exist before the native window does, because the event callback given to that
  // window captures a delivery guarded by it.
  Binding binding{nullptr, platform::MessageQueue::Current(), std::make_shared<const bool>(true)};
  platform::Task deliver = WhileAlive(binding.life, [this] { DeliverNextEvent(); });
  binding.native = platform::Window::Create(
      options, [this, queue = binding.queue, deliver] { queue->PostInput(deliver, this); });
  if (binding.native == nullptr) return kCreateFailed;

  windows_of_this_thread.insert(binding.native->Id());
  // A window object can be created again after Destroy(), and its next first showing must deliver
  // the focus, size and move messages anew.
  shown_ = false;
  has_focus_ = false;
  {
    const std::lock_guard lock(state_lock_);
    binding_ = std::move(binding);
    cursor_ = platform::Cursor::Arrow();
  }
  // Delivered with state_lock_ free, since a handler is likely to call members that take it. The
  // result is ignored, so a handler cannot refuse the creation this way.
  WindowProc({MessageType::kCreate});
  return zamErrSuccess;
}

ZAMError EWindow::Destroy() {
  if (!IsWindow()) return kDestroyFailed;
  // Between two messages if the window's thread is still there, else here.
  if (!SendCall([this] { Unbind(); })) Unbind();
  return zamErrSuccess;
}

void EWindow::Unbind() {
  // Declared outside the locked block so that the references it takes over are let go at the end
  // of the function, after RemoveTarget() and without state_lock_ held.
  Binding binding;
  {
    const std::lock_guard lock(state_lock_);
    binding = std::exchange(binding_, {});
    invalid_.clear();
  }
  has_capture_ = false;
  if (binding.queue != nullptr) binding.queue->RemoveTarget(this);
}

EWindow::Binding EWindow::GetBinding() const {
  const std::lock_guard lock(state_lock_);
  return binding_;
}

std::shared_ptr<platform::Window> EWindow::Native() const {
  const std::lock_guard lock(state_lock_);
  return binding_.native;
}

bool EWindow::IsWindowThread() const {
  const std::lock_guard lock(state_lock_);
  return binding_.queue != nullptr && binding_.queue->IsCurrent();
}

int32_t EWindow::GetHandle() const {
  const auto native = Native();
  return native != nullptr ? native->Id() : 0;
}

bool EWindow::IsWindowOfThisThread(int32_t handle) {
  return windows_of_this_thread.contains(handle);
}

// Routing

void EWindow::SetWindowInterface(EWindowInterface* hook) {
  std::shared_ptr<platform::Event> old_hook_released;
  {
    const std::lock_guard lock(attachment_lock_);
    // Setting the same hook again detaches and reattaches it but keeps its lease, so there is
    // nothing to wait for.
    if (hook_ != nullptr) hook_->DetachWindow(this);
    if (hook != hook_) {
      old_hook_released = std::exchange(hook_released_, std::make_shared<platform::Event>());
      // The lease points at nothing; only its deleter matters. It runs when the last copy goes,
      // which is at once if no HandleMessage() is in progress, and otherwise when the last such
      // call returns.
      hook_lease_ = {nullptr, [released = hook_released_](void*) { released->Set(); }};
      hook_ = hook;
    }
    if (hook_ != nullptr) hook_->AttachWindow(this);
  }

  // On the window's own thread a call in progress is one of our callers, and cannot be waited for.
  if (old_hook_released == nullptr || !IsWindow() || IsWindowThread()) return;
  platform::Waitable* const objects[] = {old_hook_released.get()};
  // The attachment lock taken above is already released here. Serving sent calls lets an old hook
  // that is itself waiting for this thread finish; a plain wait would block both.
  platform::MessageQueue::Current()->WaitServingSentCalls(objects, platform::kInfinite);
}

void EWindow::SetInputFilter(EInputFilter* filter) {
  // WindowProc() calls the filter under this same lock, so another thread's call into the old
  // filter has ended before it is replaced. No lease is needed as for the hook.
  const std::lock_guard lock(attachment_lock_);
  if (filter_ != nullptr) filter_->DetachWindow(this);
  filter_ = filter;
  if (filter_ != nullptr) filter_->AttachWindow(this);
}

intptr_t EWindow::WindowProc(const WindowMessage& message) {
  WindowMessage routed = message;
  std::unique_lock lock(attachment_lock_);

  // A filter that belongs to a window sprite is fed by the sprite's hook instead.
  if (filter_ != nullptr && filter_->GetWindowSprite() == nullptr &&
      filter_->FilterMessage(routed)) {
    return 0;
  }
  if (hook_ != nullptr && hook_->PreTranslateMessage(routed)) return 0;

  EWindowInterface* const hook = hook_;
  // The lease is copied under the same lock as the hook pointer, so a replacement cannot slip in
  // between. HandleMessage() then runs unlocked, and SetWindowInterface() on another thread waits
  // for this copy to go.
  const std::shared_ptr<void> lease = hook_lease_;
  lock.unlock();
  return hook != nullptr ? hook->HandleMessage(*this, routed) : DefaultWindowProc(routed);
}

intptr_t EWindow::DefaultWindowProc(const WindowMessage& message) {
  switch (message.type) {
    case MessageType::kPaint:
      Validate();
      return 0;
    case MessageType::kCloseRequest:
      // Sent through the whole route again, so that the filter and the hook meet kClose before the
      // default handling destroys the window.
      return WindowProc({MessageType::kClose});
    case MessageType::kClose:
      Destroy().Ignore();
      return 0;
    default:
      return 0;
  }
}

// Messages and calls

bool EWindow::PostCall(std::function<void()> call) {
  const std::lock_guard lock(state_lock_);
  return binding_.queue != nullptr &&
         binding_.queue->Post(WhileAlive(binding_.life, std::move(call)), this);
}

bool EWindow::SendCall(std::function<void()> call) {
  Binding binding = GetBinding();
  if (binding.queue == nullptr) return false;
  // GetBinding() returns a strong token. Keeping it during the wait would leave queued work valid
  // after Unbind(), and keeping the native reference would prolong the native window's life.
  const std::weak_ptr<const bool> life = std::exchange(binding.life, nullptr);
  binding.native = nullptr;

  bool ran = false;
  binding.queue->Send(WhileAlive(life, [&] {
    // Stays false when the token has expired or the queue never runs the call, which is how
    // Destroy() learns that it must unbind by itself.
    ran = true;
    call();
  }));
  return ran;
}

bool EWindow::PostMessage(WindowMessage message) {
  return PostCall([this, message = std::move(message)] { WindowProc(message); });
}

intptr_t EWindow::SendMessage(const WindowMessage& message) {
  // A message that was never delivered also gives 0, the same as a handler's 0.
  // SendMessageTimeout() tells the two apart.
  intptr_t result = 0;
  SendCall([&] { result = WindowProc(message); });
  return result;
}

std::optional<intptr_t> EWindow::SendMessageTimeout(WindowMessage message, uint32_t timeout) {
  Binding binding = GetBinding();
  if (binding.queue == nullptr) return std::nullopt;
  const std::weak_ptr<const bool> life = std::exchange(binding.life, nullptr);

  // The call may outlast the wait, so it owns everything it touches.
  const auto result = std::make_shared<std::optional<intptr_t>>();
  auto call = [this, result, message = std::move(message)] { *result = WindowProc(message); };
  if (!binding.queue->Send(WhileAlive(life, std::move(call)), timeout)) return std::nullopt;
  // Still empty if the window was destroyed before the call ran, so the caller sees the same
  // nullopt as for a timeout.
  return *result;
}

bool EWindow::PostQuit() {
  const std::lock_guard lock(state_lock_);
  return binding_.queue != nullptr && binding_.queue->PostQuit();
}

bool EWindow::SetTimer(int32_t id, uint32_t interval) {
  const std::lock_guard lock(state_lock_);
  if (binding_.queue == nullptr) return false;
  // The queue knows the timer by the unsigned form of the id, but the message carries the
  // original. Id -1 is 4294967295 to the queue and arrives as -1.
  binding_.queue->SetTimer(this, static_cast<uint32_t>(id), interval, [this, id] {
    WindowProc({MessageType::kTimer, id});
  });
  return true;
}

bool EWindow::KillTimer(int32_t id) {
  const std::lock_guard lock(state_lock_);
  return binding_.queue != nullptr && binding_.queue->KillTimer(this, static_cast<uint32_t>(id));
}

// Painting

void EWindow::InvalidateRect(const Rect* rect, bool erase) {
  // Read before locking, because GetClientRect() takes state_lock_ through Native().
  const Rect client = GetClientRect();
  const Rect area = rect != nullptr ? rect->Intersection(client) : client;
  const std::lock_guard lock(state_lock_);
  if (area.IsEmpty() || binding_.queue == nullptr) return;
  AddArea(invalid_, area);
  // Once an erase has been asked for, later calls without one do not cancel it; BeginPaint()
  // clears it.
  erase_pending_ |= erase;
  binding_.queue->RequestPaint(this, [this] { Paint(); });
}

std::optional<Rect> EWindow::GetUpdateRect() const {
  const std::lock_guard lock(state_lock_);
  if (invalid_.empty()) return std::nullopt;
  Rect bounds;
  // The result is a bounding box and may include valid parts: small areas in two opposite corners
  // yield the whole client area.
  for (const Rect& area : invalid_) bounds = bounds.Union(area);
  return bounds;
}

void EWindow::UpdateWindow() {
  if (GetUpdateRect()) SendCall([this] { Paint(); });
}

void EWindow::Paint() {
  // Tested again on the window's thread, since the area may have been painted between the request
  // and this call.
  if (GetUpdateRect()) WindowProc({MessageType::kPaint});
}

WindowDC EWindow::BeginPaint() {
  std::unique_lock lock(state_lock_);
  std::shared_ptr<platform::Window> native = binding_.native;
  std::vector<Rect> areas = std::exchange(invalid_, {});
  // The exchange stands first so that the request is cleared even when the background is disabled.
  const bool erase = std::exchange(erase_pending_, false) && has_background_;
  if (binding_.queue != nullptr) binding_.queue->CancelPaint(this);
  lock.unlock();
  return {std::move(native), std::move(areas), erase};
}

// Constructing the DC takes the invalid areas and blackens them if an erase is pending; destroying
// it presents what was blackened.
void EWindow::Validate() { const WindowDC erases_only = BeginPaint(); }

WindowDC EWindow::GetDC() const { return {Native(), {GetClientRect()}}; }

// Geometry and appearance

Rect EWindow::GetWindowRect() const {
  const auto native = Native();
  return native != nullptr ? FromNative(native->FrameBox()) : Rect{};
}

Rect EWindow::GetClientRect() const {
  const auto native = Native();
  return native != nullptr ? Rect::At({}, FromNative(native->ClientBox().Extent())) : Rect{};
}

Point EWindow::ClientToScreen(Point point) const {
  const auto native = Native();
  return native != nullptr ? point + FromNative(native->ClientBox().Origin()) : point;
}

// Converting the point 0, 0 gives the client area's origin on the screen. With that origin at 100,
// 50, the screen point 130, 70 becomes 30, 20.
Point EWindow::ScreenToClient(Point point) const { return point - ClientToScreen({}); }

void EWindow::MoveWindow(Point frame_position, Size client_size) {
  const auto native = Native();
  if (native == nullptr) return;
  if (native->ClientBox().Extent() != ToNative(client_size)) {
    native->ResizeClient(ToNative(client_size));
  }
  // The frame is read after the resize, so a position that the resize changed is corrected too.
  if (native->FrameBox().Origin() != ToNative(frame_position)) {
    native->MoveFrame(ToNative(frame_position));
  }
}

void EWindow::ShowWindow() {
  // Runs on the window's thread because shown_ and has_focus_ belong to it.
  SendCall([this] {
    Native()->Show();
    if (std::exchange(shown_, true)) return;
    GainFocus();
    InvalidateRect(nullptr, /*erase=*/true);
    WindowProc({MessageType::kSize});
    WindowProc({MessageType::kMove});
  });
}

void EWindow::SetIcon(const platform::Picture& icon) {
  if (const auto native = Native()) native->SetIcon(icon);
}

void EWindow::SetCompositionArea(const Rect& caret) {
  if (const auto native = Native()) native->SetCompositionArea(ToNative(caret));
}

// The pointer

void EWindow::SetCapture() {
  const auto native = Native();
  if (native != nullptr && !has_capture_.exchange(true)) native->CapturePointer(true);
}

void EWindow::ReleaseCapture() {
  const auto native = Native();
  // The exchange lets only one of several competing callers go on, so one capture yields one
  // kCaptureChanged.
  if (native == nullptr || !has_capture_.exchange(false)) return;
  native->CapturePointer(false);
  if (IsWindowThread()) {
    WindowProc({MessageType::kCaptureChanged});
  } else {
    // Posted rather than sent, so that another thread does not wait for the handler.
    PostMessage({MessageType::kCaptureChanged});
  }
}

bool EWindow::IsUnderCursor() const {
  const auto native = Native();
  return native != nullptr && native->IsUnderPointer();
}

void EWindow::SetCursor(const platform::CursorHandle& cursor) {
  std::unique_lock lock(state_lock_);
  const auto native = binding_.native;
  // The exchange stores the new cursor and yields the old one, so an unchanged cursor never
  // reaches the native window. Without a window nothing is stored.
  if (native == nullptr || std::exchange(cursor_, cursor) == cursor) return;
  lock.unlock();
  native->SetCursor(cursor);
}

Point EWindow::GetCursorPos() { return FromNative(platform::GetPointerPosition()); }

void EWindow::SetCursorPos(Point screen_position) {
  platform::MovePointer(ToNative(screen_position));
}

}  // namespace pimora
