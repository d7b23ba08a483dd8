// The methods of the script's InputFilter.
#include "host/graphics/locked_method.h"
#include "host/graphics/script_structures.h"
#include "host/graphics/window/input_filter.h"
#include "host/graphics/window/sliced_wait.h"
#include "host/graphics/window/window.h"

namespace pimora {

template <>
struct ScriptLayout<EInputKey> {
  static constexpr std::u16string_view kName = u"InputEvent";
  static void Members(auto& key, auto visit) {
    visit(u"idType", key.device);
    visit(u"iDevNum", key.deviceNumber);
    visit(u"iKeyNum", key.code);
    visit(u"strCommand", key.command);
  }
};

namespace {

constexpr ZAMError kNoStructure = u"引数に構造体への参照が指定されていません。";
constexpr WaitSlicing kEventSlicing = {.shortest_sliced = 1000, .slice = 10};
constexpr int32_t kAllButtons = -1;

// Opening

ZAMError LoadInputFilter(RTMInputFilter& filter, MethodCall& call, std::u16string_view name) {
  return call.Return(filter.LoadInputFilter(name, &call.Context()).Code());
}

ZAMError DeleteInputFilter(RTMInputFilter& filter, MethodCall& call) {
  filter.DeleteInputFilter();
  return call.Return();
}

ZAMError OpenFilter(RTMInputFilter& filter, MethodCall& call, bool through_sprite,
                    RTMWindow* window) {
  using enum RTMInputFilter::OpenMode;
  if (!window) window = RTMWindow::FindMainWindow(MachineOf(call.Context()));
  if (!window) return u"Window オブジェクトが見つかりません。";
  filter.Open(*window, through_sprite ? kThroughSprite : kOnWindow);
  return call.Return();
}

ZAMError CloseFilter(RTMInputFilter& filter, MethodCall& call) {
  filter.Close();
  return call.Return();
}

// Events

ZAMError GetInputEvent(RTMInputFilter& filter, MethodCall& call, RTMStructure* target,
                       uint32_t timeout) {
  if (!target) return kNoStructure;
  const LifeWatch target_watch(*target);
  EInputKey key;
  const ZAMError result = RepeatableWaitInSlices(
      call.Context(), timeout, kEventSlicing,
      [&](uint32_t milliseconds) { return filter.GetInputEvent(key, milliseconds); });
  if (result.Succeeded() && target_watch.Alive()) WriteStructure(*target, key);
  return call.ReturnResult(result);
}

ZAMError FlushInputQueue(RTMInputFilter& filter, MethodCall& call, int32_t limit) {
  filter.FlushInputQueue(limit);
  return call.Return();
}

// Joysticks

ZAMError GetCapturedJoyStick(RTMInputFilter& filter, MethodCall& call) {
  return call.Return(filter.GetCapturedJoysticks());
}

ZAMError GetStickPosition(RTMInputFilter& filter, MethodCall& call, RTMStructure* target,
                          int32_t device) {
  if (!target) return kNoStructure;
  const auto [x, y, z] = filter.GetStickPosition(device);
  WriteStructure(*target, E3DVector{x, y, z});
  return call.Return();
}

ZAMError IsJoyButtonPushing(RTMInputFilter& filter, MethodCall& call, int32_t code,
                            int32_t device) {
  return call.Return(filter.IsJoyButtonPushing(code, device));
}

ZAMError GetJoyButtonPushed(RTMInputFilter& filter, MethodCall& call, int32_t code,
                            int32_t device) {
  return call.Return(filter.GetJoyButtonPushed(code, device));
}

ZAMError FlushJoyButtonPushed(RTMInputFilter& filter, MethodCall& call, int32_t device,
                              std::optional<int32_t> code) {
  return call.ReturnResult(filter.FlushJoyButtonPushed(device, code.value_or(kAllButtons)));
}

// The cursor

ZAMError GetCursorPos(RTMInputFilter& filter, MethodCall& call) {
  return ReturnStructure(call, filter.GetCursorPos());
}

ZAMError MoveCursorPos(RTMInputFilter& filter, MethodCall& call, int32_t x, int32_t y) {
  filter.MoveCursorPos({x, y});
  return call.Return();
}

// Assignments

ZAMError AddFilter(RTMInputFilter& filter, MethodCall& call, RTMStructure* input,
                   RTMStructure* output) {
  if (!input || !output) return kNoStructure;
  filter.AddFilter(ReadStructure<EInputKey>(input), ReadStructure<EInputKey>(output));
  return call.Return();
}

ZAMError RemoveFilter(RTMInputFilter& filter, MethodCall& call, RTMStructure* input) {
  if (!input) return kNoStructure;
  filter.RemoveFilter(ReadStructure<EInputKey>(input));
  return call.Return();
}

ZAMError GetFilter(RTMInputFilter& filter, MethodCall& call, RTMStructure* input) {
  if (!input) return kNoStructure;
  const auto key = ReadStructure<EInputKey>(input);
  return ReturnStructure(call, filter.GetFilter(key).value_or(key));
}

}  // namespace

const MethodTable& RTMInputFilter::Methods() {
  static const MethodTable table(
      {
          LockedMethod<pimora::LoadInputFilter>(u"LoadInputFilter", 2),
          LockedMethod<pimora::DeleteInputFilter>(u"DeleteInputFilter", 1),
          Method<pimora::OpenFilter>(u"OpenFilter", 2, 3),
          Method<pimora::CloseFilter>(u"CloseFilter", 1),
          Method<pimora::GetInputEvent>(u"GetInputEvent", 3),
          Method<pimora::FlushInputQueue>(u"FlushInputQueue", 2),
          Method<pimora::GetCapturedJoyStick>(u"GetCapturedJoyStick", 1),
          Method<pimora::GetStickPosition>(u"GetStickPosition", 2, 3),
          Method<pimora::IsJoyButtonPushing>(u"IsJoyButtonPushing", 2, 3),
          Method<pimora::GetJoyButtonPushed>(u"GetJoyButtonPushed", 2, 3),
          Method<pimora::FlushJoyButtonPushed>(u"FlushJoyButtonPushed", 1, 3),
          Method<pimora::GetCursorPos>(u"GetCursorPos", 1),
          Method<pimora::MoveCursorPos>(u"MoveCursorPos", 3),
          Method<pimora::AddFilter>(u"AddFilter", 3),
          Method<pimora::RemoveFilter>(u"RemoveFilter", 2),
          Method<pimora::GetFilter>(u"GetFilter", 2),
      },
      {.unknown_name = u"InputFilter の定義されていないメンバ関数を呼び出そうとしています。",
       .bad_index = u"InputFilter の定義されていないメンバ関数を呼び出そうとしました。"});
  return table;
}

}  // namespace pimora
