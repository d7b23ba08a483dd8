// Turns a window's keyboard, mouse and joystick messages into events that name no hardware.
//
// Each input is looked up in a table of assignments, and its result again, until nothing more is
// assigned. What comes out is queued for the script, drives a virtual joystick if it is a joystick
// code, and goes to the window sprite if it is a command.
//
// FilterMessage() runs on the window's thread; everything else serves any thread.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "engine/window/input/button_states.h"
#include "engine/window/input/input_key.h"
#include "engine/window/window_message.h"
#include "platform/threads/wait.h"

namespace pimora {

class EDescription;
class EWindow;
class WindowSpriteHook;

enum InputFilterFlag : int32_t {
  kFilterJoyMouse = 1,       // Mouse movement is joystick 0, and the pointer stays at a base point.
  kFilterStickMouse = 2,     // The virtual joysticks move the pointer.
  kFilterStickKey = 4,       // An input assigned to a key also posts that key to the window.
  kFilterTransparent = 256,  // No message is consumed.
  kFilterContextKey = 512,   // Key codes carry the platform::KeyModifier bits.
};

// Each in -1 ... 1.
struct StickAxes {
  float x = 0;
  float y = 0;
  float z = 0;
  float r = 0;
};

class EInputFilter : public ZAMObject {
  ZAM_CLASS(EInputFilter, ZAMObject);

  ~EInputFilter() override { CloseFilter(); }

  // On a plain window the filter sees each message first; on a sprite, after the controls.
  void OpenFilter(EWindow* window);
  void OpenSpriteFilter(WindowSpriteHook* sprite);
  void CloseFilter();
  // Closes the filter and drops its assignments.
  void DeleteInputFilter();

  // The `filter` child of `parent`. Loading closes the filter, even when there is no such child.
  ZAMError LoadFilter(const EDescription& parent);
  void SaveFilter(EDescription& parent) const;

  // True when the message is consumed.
  virtual bool FilterMessage(WindowMessage& message);
  virtual void AttachWindow(EWindow* window);
  virtual void DetachWindow(EWindow* window);
  virtual EWindow* GetWindow() const { return window_; }
  virtual WindowSpriteHook* GetWindowSprite() const {
    return window_ != nullptr ? window_sprite_.load() : nullptr;
  }

  // Empties the queue and takes the joysticks. From another thread it happens a little later.
  ZAMError BeginFilter();
  // Handles one raw input, and tells whether something was assigned to it.
  bool ProcessInputKey(const EInputKey& key, bool pressed);

  // Assignments
  void AddFilter(const EInputKey& input, const EInputKey& output);
  void RemoveFilter(const EInputKey& input);
  std::optional<EInputKey> GetFilter(const EInputKey& input) const;
  std::vector<EInputKey> FindInputKeys(const EInputKey& output) const;

  // The queue holds the newest `limit` presses; at first the limit is 0.
  void FlushInputQueue(int32_t limit);
  int32_t GetQueueLimit() const;
  void QueueInputEvent(const EInputKey& key);
  // zamErrTimeout without an event. A message for the calling thread ends a message-aware wait.
  ZAMError GetInputEvent(EInputKey& key, uint32_t timeout, bool message_aware = false);

  // Bit n is set while the real joystick n is in use.
  uint32_t GetCapturedJoysticks() const;
  // A real joystick's axes if there is one with this index, else the virtual one's directions.
  StickAxes GetStickAxes(int32_t index) const;
  std::array<float, 3> GetStickPosition(int32_t index) const;
  bool IsJoyButtonPushing(int32_t code, int32_t device_number) const;
  int32_t GetJoyButtonPushed(int32_t code, int32_t device_number) const;
  // A code outside 0 ... 35 clears the counts of all. Note the order of the arguments.
  ZAMError FlushJoyButtonPushed(int32_t device_number, int32_t code);

  // Settings
  void SetFilterFlags(int32_t flags) { flags_ = flags; }
  int32_t GetFilterFlags() const { return flags_; }
  // A threshold below 1 counts as 1.
  void SetJoyMouse(Point base, int32_t threshold);
  // Deflections smaller than this part of a full one count as none.
  void SetJoystickThreshold(float fraction) { joystick_threshold_ = fraction; }
  void SetJoystickCount(int32_t count) { button_states_.Reset(count); }
  void ResetJoystickCapture();

  // Holds the assignments and the queue still across several calls.
  void Lock() const { lock_.lock(); }
  void Unlock() const { lock_.unlock(); }

  static int32_t GetModifierState();

 private:
  static constexpr float kDefaultJoystickThreshold = 0.01F;

  struct RealJoystick {
    bool captured = false;
    StickAxes position;
    std::bitset<kJoyCodeCount> down;
  };

  struct JoyMouse {
    Point base{320, 160};
    int32_t threshold = 16;
  };

  bool HasFlag(int32_t flag) const { return (flags_ & flag) != 0; }
  JoyMouse GetJoyMouse() const;
  void ClearQueue();

  // In input_filter_messages.cpp.
  bool Route(const WindowMessage& message);
  bool ProcessKey(int32_t code, bool pressed);
  bool ProcessMouse(int32_t code, bool pressed);
  void ProcessMouseAsJoystick(Point position);
  bool ReleaseButtonsOnLeave();
  int32_t EmitSteps(int32_t offset, int32_t threshold, JoystickCode back, JoystickCode forward);
  void PollJoystick(int32_t index, const platform::JoystickState& state);
  void MoveCursorWithSticks() const;
  void PlaceCursor(Point offset_from_base) const;
  void CaptureJoysticks(EWindow& window);
  void ReleaseEverything();

  std::atomic<EWindow*> window_ = nullptr;
  std::atomic<WindowSpriteHook*> window_sprite_ = nullptr;
  std::atomic<int32_t> flags_ = 0;
  std::atomic<int32_t> modifier_state_ = 0;
  std::atomic<float> joystick_threshold_ = kDefaultJoystickThreshold;
  ButtonStates button_states_;
  platform::Event queue_event_;  // Set while events wait.

  mutable std::recursive_mutex lock_;  // Guards the rest; never held across a wait or a call out.
  std::map<EInputKey, EInputKey> key_assignments_;
  std::deque<EInputKey> event_queue_;
  int32_t queue_limit_ = 0;
  JoyMouse joy_mouse_;
  std::array<RealJoystick, 2> joysticks_;
};

}  // namespace pimora
