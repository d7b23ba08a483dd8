// EInputFilter: attachment, assignments, the queue and the state that scripts read.
#include "engine/window/input/input_filter.h"

#include <algorithm>
#include <utility>

#include "engine/window/input/window_sprite_hook.h"
#include "engine/window/window.h"
#include "platform/threads/message_queue.h"

namespace pimora {
namespace {

// After the first look-up. Assignments may form a cycle.
constexpr int kMaxFurtherLookUps = 16;

}  // namespace

// Attachment

void EInputFilter::OpenFilter(EWindow* window) {
  if (window == nullptr || window == window_) return;
  CloseFilter();  // Or the last window would go on calling us.
  window->SetInputFilter(this);
}

void EInputFilter::OpenSpriteFilter(WindowSpriteHook* sprite) {
  EWindow* window = sprite != nullptr ? sprite->GetWindow() : nullptr;
  if (window == nullptr || window == window_) return;
  CloseFilter();
  // Set after CloseFilter(), which clears it, and before the window gets the filter, because
  // BeginFilter() may place the pointer through the sprite.
  window_sprite_ = sprite;
  sprite->SetInputFilter(this);
  window->SetInputFilter(this);
}

void EInputFilter::CloseFilter() {
  // Each pointer is read once into a local, so the test and the call use the same value even if
  // another thread changes the member in between.
  if (WindowSpriteHook* sprite = window_sprite_) sprite->SetInputFilter(nullptr);
  if (EWindow* window = window_) window->SetInputFilter(nullptr);
  window_ = nullptr;
  window_sprite_ = nullptr;
}

void EInputFilter::DeleteInputFilter() {
  // Done before the lock is taken, since closing calls into the window and the sprite.
  CloseFilter();
  const std::lock_guard lock(lock_);
  key_assignments_.clear();
}

void EInputFilter::AttachWindow(EWindow* window) {
  window_ = window;
  BeginFilter().Ignore();  // For a window that does not exist yet, kCreate does it.
}

// A sprite cannot be told from here, under the attachment lock, and so it still points at us. Our
// pointer to it stays as well, until one of us closes the filter.
void EInputFilter::DetachWindow(EWindow*) {
  window_ = nullptr;
  // CaptureJoysticks() returns at once while any joystick is marked as captured, so a mark left
  // here would keep the next window from capturing them.
  ResetJoystickCapture();
}

// Assignments

void EInputFilter::AddFilter(const EInputKey& input, const EInputKey& output) {
  const std::lock_guard lock(lock_);
  key_assignments_.insert_or_assign(input, output);
}

void EInputFilter::RemoveFilter(const EInputKey& input) {
  const std::lock_guard lock(lock_);
  key_assignments_.erase(input);
}

std::optional<EInputKey> EInputFilter::GetFilter(const EInputKey& input) const {
  const std::lock_guard lock(lock_);
  const auto found = key_assignments_.find(input);
  if (found == key_assignments_.end()) return std::nullopt;
  return found->second;
}

std::vector<EInputKey> EInputFilter::FindInputKeys(const EInputKey& output) const {
  const std::lock_guard lock(lock_);
  std::vector<EInputKey> inputs;
  // Only direct assignments count. With A assigned to B and B to C, a search for C finds B but not
  // A.
  for (const auto& [input, assigned] : key_assignments_) {
    if (assigned == output) inputs.push_back(input);
  }
  return inputs;
}

bool EInputFilter::ProcessInputKey(const EInputKey& key, bool pressed) {
  // Held over the whole chain, so that no other thread changes the table halfway. GetFilter()
  // locks again, which the recursive mutex permits.
  std::unique_lock lock(lock_);
  EInputKey event = key;
  std::optional<EInputKey> next = GetFilter(key);
  const bool assigned = next.has_value();
  // With A assigned to B and B to C, this ends at C with `next` empty. With A to B and B back to
  // A, it gives up after 17 rounds and leaves `next` set.
  for (int look_ups = 0; next && look_ups <= kMaxFurtherLookUps; ++look_ups) {
    event = std::move(*next);
    next = GetFilter(event);
  }
  // Released here because the code below posts to the window and calls the sprite.
  lock.unlock();

  // Before the event is queued, so that a script woken by it finds the state up to date.
  if (event.device == kDeviceJoystick)
    button_states_.Update(event.deviceNumber, event.code, pressed);
  // An input without an assignment is queued as itself. Releases are not queued; for joystick
  // codes they show in button_states_.
  if (pressed) QueueInputEvent(event);

  // A key with an assignment of its own would come round for ever.
  EWindow* window = window_;
  if (HasFlag(kFilterStickKey) && assigned && event.device == kDeviceKeyboard && !next &&
      window != nullptr) {
    window->PostMessage({pressed ? MessageType::kKeyDown : MessageType::kKeyUp, event.code});
  }

  WindowSpriteHook* sprite = window_sprite_;
  if (event.device == kDeviceCommand && pressed && sprite != nullptr) {
    sprite->QueueCommand(event.command, 0, 0);
  }
  // ProcessKey() and ProcessMouse() pass this on as the verdict on the message, so an input
  // without an assignment still reaches the window.
  return assigned;
}

// The queue

void EInputFilter::ClearQueue() {
  const std::lock_guard lock(lock_);
  event_queue_.clear();
  // The event must follow the queue, or a waiting script would wake and find nothing.
  queue_event_.Reset();
}

void EInputFilter::FlushInputQueue(int32_t limit) {
  const std::lock_guard lock(lock_);
  queue_limit_ = limit;
  ClearQueue();
}

int32_t EInputFilter::GetQueueLimit() const {
  const std::lock_guard lock(lock_);
  return queue_limit_;
}

void EInputFilter::QueueInputEvent(const EInputKey& key) {
  const std::lock_guard lock(lock_);
  if (queue_limit_ <= 0) return;
  // Makes room by dropping the oldest: with a limit of 3 and three presses waiting, a fourth
  // pushes out the first.
  if (std::ssize(event_queue_) >= queue_limit_) event_queue_.pop_front();
  event_queue_.push_back(key);
  queue_event_.Set();
}

ZAMError EInputFilter::GetInputEvent(EInputKey& key, uint32_t timeout, bool message_aware) {
  platform::Waitable* messages = message_aware ? platform::MessageQueue::Current().get() : nullptr;
  // Result 0 stands for the queue's event. A message that ends the wait gives zamErrTimeout too,
  // so the caller may see it before the time is up.
  if (platform::WaitForAny({&queue_event_, messages}, timeout) != 0U) return zamErrTimeout;

  const std::lock_guard lock(lock_);
  // Another thread may have taken the event between the wait and the lock.
  if (event_queue_.empty()) return zamErrTimeout;
  key = std::move(event_queue_.front());
  event_queue_.pop_front();
  // While more events remain it stays set, and the next wait returns at once. QueueInputEvent()
  // sets it under the same lock, so this cannot wipe out the signal for a new press.
  if (event_queue_.empty()) queue_event_.Reset();
  return zamErrSuccess;
}

// Joystick state

uint32_t EInputFilter::GetCapturedJoysticks() const {
  const std::lock_guard lock(lock_);
  uint32_t captured = 0;
  for (size_t index = 0; index < joysticks_.size(); ++index) {
    if (joysticks_[index].captured) captured |= 1U << index;
  }
  return captured;
}

StickAxes EInputFilter::GetStickAxes(int32_t index) const {
  const std::lock_guard lock(lock_);
  // The cast turns a negative index into a huge one, so one comparison covers both ends.
  if (static_cast<size_t>(index) < joysticks_.size() && joysticks_[index].captured) {
    return joysticks_[index].position;
  }
  const auto push = [&](JoystickCode code) {
    return IsJoyButtonPushing(code, index) ? 1.0F : 0.0F;
  };
  // Opposite directions cancel out: left and right together give 0, right and up give (1, -1). The
  // other axes stay 0.
  return {push(kJoyRight) - push(kJoyLeft), push(kJoyDown) - push(kJoyUp)};
}

std::array<float, 3> EInputFilter::GetStickPosition(int32_t index) const {
  const StickAxes axes = GetStickAxes(index);
  return {axes.x, axes.y, axes.z};
}

bool EInputFilter::IsJoyButtonPushing(int32_t code, int32_t device_number) const {
  return button_states_.IsDown(device_number, code);
}

int32_t EInputFilter::GetJoyButtonPushed(int32_t code, int32_t device_number) const {
  return button_states_.PressCount(device_number, code);
}

ZAMError EInputFilter::FlushJoyButtonPushed(int32_t device_number, int32_t code) {
  return SuccessIf(button_states_.ClearPressCount(device_number, code));
}

// Settings

void EInputFilter::SetJoyMouse(Point base, int32_t threshold) {
  const std::lock_guard lock(lock_);
  // EmitSteps() divides by the threshold, so it must not be 0.
  joy_mouse_ = {base, std::max(threshold, 1)};
  flags_ |= kFilterJoyMouse;
}

EInputFilter::JoyMouse EInputFilter::GetJoyMouse() const {
  const std::lock_guard lock(lock_);
  return joy_mouse_;
}

void EInputFilter::ResetJoystickCapture() {
  const std::lock_guard lock(lock_);
  // Only the mark is cleared. GetStickAxes() then falls back to the virtual joystick, and the
  // stale position goes when CaptureJoysticks() replaces the entry.
  for (RealJoystick& joystick : joysticks_) joystick.captured = false;
}

int32_t EInputFilter::GetModifierState() { return EWindow::GetKeyModifiers(); }

}  // namespace pimora
