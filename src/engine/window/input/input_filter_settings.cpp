// EInputFilter: the XML form of its settings.
//
//   <filter flags="stick_key" joystick_threshold="0.01" joystick_count="2">
//     <key_assign>
//       <input device="keyboard" key="ascii:Z"/>
//       <output device="joystick" device_number="0" key="button:0"/>
//     </key_assign>
//   </filter>
#include <algorithm>
#include <array>

#include "base/diagnostics/trace.h"
#include "base/text/text_stream.h"
#include "base/xml/description.h"
#include "engine/window/input/input_filter.h"
#include "platform/desktop/virtual_key.h"

namespace pimora {
namespace {

using View = std::u16string_view;

struct NamedFlag {
  View name;
  int32_t value;
};

constexpr View kNoFlags = u"normal";
constexpr NamedFlag kFlags[] = {
    {u"joy_mouse", kFilterJoyMouse},     {u"stick_mouse", kFilterStickMouse},
    {u"stick_key", kFilterStickKey},     {u"transparent", kFilterTransparent},
    {u"context_key", kFilterContextKey},
};

// Indexed by InputDevice.
constexpr std::array<View, 4> kDeviceNames = {u"keyboard", u"mouse", u"joystick", u"command"};

struct Direction {
  View name;
  int32_t joystick_code;
  int32_t arrow_key;

  // Loading and saving both look codes up here, so the same word and code always pair up for a
  // given device. "up" is kJoyUp on a joystick and kKeyUp on any other device.
  int32_t CodeOn(int32_t device) const {
    return device == kDeviceJoystick ? joystick_code : arrow_key;
  }
};

constexpr Direction kDirections[] = {
    {u"up", kJoyUp, platform::kKeyUp},
    {u"down", kJoyDown, platform::kKeyDown},
    {u"left", kJoyLeft, platform::kKeyLeft},
    {u"right", kJoyRight, platform::kKeyRight},
};

constexpr int32_t kDefaultJoystickCount = 2;

// Ors together the values of the known words, so order and repeats do not matter. An unknown word
// adds nothing and raises no error. "normal" has no entry in kFlags either, which is how it reads
// as zero.
int32_t ParseFlags(EStreamWideString text) {
  int32_t flags = 0;
  while (!text.IsEndOfStream()) {
    const EWideString word = text.GetWord();
    for (const NamedFlag& flag : kFlags) {
      if (View(word) == flag.name) flags |= flag.value;
    }
  }
  return flags;
}

std::u16string FormatFlags(int32_t flags) {
  std::u16string text;
  for (const NamedFlag& flag : kFlags) {
    if ((flags & flag.value) == 0) continue;
    if (!text.empty()) text += u' ';
    text += flag.name;
  }
  return text.empty() ? std::u16string(kNoFlags) : text;
}

// Splits text such as "button:0" into a kind and a value, and returns nothing for an unknown kind.
// Direction words are tried first because they stand alone, without a colon or value.
std::optional<int32_t> ParseKeyText(EStreamWideString text, int32_t device) {
  const EWideString token = text.GetToken();
  const View kind = token;
  for (const Direction& direction : kDirections) {
    if (kind == direction.name) return direction.CodeOn(device);
  }
  text.AcceptChar(u":");
  if (kind == u"ascii") return text.PeekChar();
  // Unsigned, so that adding kJoyFirstButton to a huge number wraps instead of overflowing a
  // signed integer. "button:0" becomes 0 + 4 = 4.
  const auto number = static_cast<uint32_t>(text.GetInteger(10));
  if (kind == u"button") return static_cast<int32_t>(number + kJoyFirstButton);
  if (kind == u"code") return static_cast<int32_t>(number);
  return std::nullopt;
}

std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

std::u16string FormatKeyText(const EInputKey& key) {
  for (const Direction& direction : kDirections) {
    if (key.code == direction.CodeOn(key.device)) return std::u16string(direction.name);
  }
  // Codes 0 to 3 have already left as direction words, so code 4 becomes "button:0". The
  // subtraction runs in 64 bits, where even the lowest int32_t cannot overflow.
  if (key.device == kDeviceJoystick)
    return u"button:" + Decimal(int64_t{key.code} - kJoyFirstButton);
  // Only capital letters take this form: 90 is written as "ascii:Z", but the digit '1' as
  // "code:49".
  if (key.code >= 'A' && key.code <= 'Z') {
    return std::u16string(u"ascii:") + static_cast<char16_t>(key.code);
  }
  return u"code:" + Decimal(key.code);
}

// After a bad key text the fields read so far are kept, and settings files may rely on that.
EInputKey ReadInputKey(const EDescription& element) {
  EInputKey key;
  const EWideString device = element.GetAttrString(u"device");
  if (const auto name = std::ranges::find(kDeviceNames, View(device)); name != kDeviceNames.end()) {
    // The position in kDeviceNames is the InputDevice value, so "joystick" gives 2. A name that is
    // not in the table leaves the default, the keyboard.
    key.device = static_cast<int32_t>(name - kDeviceNames.begin());
  }
  key.deviceNumber = element.GetAttrInteger(u"device_number");

  // The device must be settled before this call, because the code of a direction word depends on
  // it.
  const std::optional<int32_t> code = ParseKeyText(element.GetAttrString(u"key"), key.device);
  // A command needs no key, and its code then becomes 0. For other devices a bad key ends the
  // reading here, with code 0 and an empty command.
  if (!code && key.device != kDeviceCommand) {
    zamDebugTrace("キー指定が不正です。\n");
    return key;
  }
  key.code = code.value_or(0);
  key.command = View(element.GetAttrString(u"command"));
  return key;
}

void WriteInputKey(EDescription& element, const EInputKey& key) {
  // A negative device turns into a huge size_t, so one comparison guards both ends of the table.
  if (static_cast<size_t>(key.device) < kDeviceNames.size()) {
    element.SetAttrString(u"device", kDeviceNames[key.device]);
  }
  element.SetAttrInteger(u"device_number", key.deviceNumber);
  element.SetAttrString(u"key", FormatKeyText(key));
  if (!key.command.empty()) element.SetAttrString(u"command", key.command);
}

}  // namespace

// The old settings are deleted before the element is looked up, so they are gone even when the
// call fails for want of a filter element.
ZAMError EInputFilter::LoadFilter(const EDescription& parent) {
  DeleteInputFilter();
  const EDescription* filter = parent.GetElement(u"filter");
  if (filter == nullptr) return zamErrGeneral;

  SetFilterFlags(ParseFlags(filter->GetAttrString(u"flags", kNoFlags)));
  // Tests the flags set just above, so SetFilterFlags has to come first. Attributes left out take
  // the values of a default JoyMouse.
  if (HasFlag(kFilterJoyMouse)) {
    const JoyMouse defaults;
    SetJoyMouse({filter->GetAttrInteger(u"mouse_base_x", defaults.base.x),
                 filter->GetAttrInteger(u"mouse_base_y", defaults.base.y)},
                filter->GetAttrInteger(u"mouse_threshold", defaults.threshold));
  }
  SetJoystickThreshold(
      static_cast<float>(filter->GetAttrReal(u"joystick_threshold", kDefaultJoystickThreshold)));
  SetJoystickCount(filter->GetAttrInteger(u"joystick_count", kDefaultJoystickCount));

  for (int index = 0; index < filter->GetElementCount(); ++index) {
    const EDescription& assignment = *filter->GetElementAt(index);
    const EDescription* input = assignment.GetElement(u"input");
    const EDescription* output = assignment.GetElement(u"output");
    // A child with another tag, or without both sides, is skipped and the load still succeeds.
    if (assignment.HasTag(u"key_assign") && input != nullptr && output != nullptr) {
      AddFilter(ReadInputKey(*input), ReadInputKey(*output));
    }
  }
  return zamErrSuccess;
}

void EInputFilter::SaveFilter(EDescription& parent) const {
  // Held to the end, so that the flags, thresholds and assignments all come from the same moment.
  const std::lock_guard lock(lock_);
  EDescription& filter = *parent.AddElement(u"filter");
  filter.SetAttrString(u"flags", FormatFlags(flags_));
  if (HasFlag(kFilterJoyMouse)) {
    filter.SetAttrInteger(u"mouse_base_x", joy_mouse_.base.x);
    filter.SetAttrInteger(u"mouse_base_y", joy_mouse_.base.y);
    filter.SetAttrInteger(u"mouse_threshold", joy_mouse_.threshold);
  }
  filter.SetAttrReal(u"joystick_threshold", joystick_threshold_);
  filter.SetAttrInteger(u"joystick_count", button_states_.DeviceCount());

  for (const auto& [input, output] : key_assignments_) {
    EDescription& assignment = *filter.AddElement(u"key_assign");
    WriteInputKey(*assignment.AddElement(u"input"), input);
    WriteInputKey(*assignment.AddElement(u"output"), output);
  }
}

}  // namespace pimora
