// RTM_INPUT_FILTER_INTERFACE.
#include "engine/window/window.h"
#include "host/graphics/plugins/interfaces.h"
#include "host/graphics/window/input_filter.h"
#include "host/graphics/window/window.h"
#include "script/vm/context.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

using Self = RTM_INPUT_FILTER_INTERFACE;
using OpenMode = RTMInputFilter::OpenMode;

// Every entry starts from the `self` that the plug-in passes back. It must be the interface of an
// RTMInputFilter, for the owner comes as a reference and the entries have no null to test.
RTMInputFilter& FilterOf(Self* self) { return OwnerOf<RTMInputFilter>(self); }

// ---- Opening.

RTMResult LoadInputFilter(Self* self, const char16_t* name, RTMServiceTable* engine) {
  // The lock lasts until the scope ends, so it still covers the turning of the error into a result
  // code.
  const ScopedTreeLock lock;
  return FilterOf(self).LoadInputFilter(TextOf(name), ContextOf(engine)).Word();
}

RTMResult DeleteInputFilter(Self* self) {
  const ScopedTreeLock lock;
  FilterOf(self).DeleteInputFilter();
  return RTM_SUCCESS;
}

RTMResult OpenFilter(Self* self, int32_t through_sprite, RTM_OBJECT* handle) {
  auto* window = CastTo<RTMWindow>(ObjectOf(handle));
  // Any other kind of object is refused before the filter is touched, so a failed call leaves its
  // mode and its window as they were.
  if (!window) return RTM_FAILURE;
  // The mode goes first, so that AttachTo already finds the new one. CloseFilter keeps the same
  // order: closed first, then detached.
  FilterOf(self).SetOpenMode(through_sprite != 0 ? OpenMode::kThroughSprite : OpenMode::kOnWindow);
  FilterOf(self).AttachTo(*window);
  return RTM_SUCCESS;
}

RTMResult CloseFilter(Self* self) {
  FilterOf(self).SetOpenMode(OpenMode::kClosed);
  FilterOf(self).Detach();
  return RTM_SUCCESS;
}

// ---- Events and joysticks.

RTMResult GetInputEvent(Self* self, RTMInputEvent* event, uint32_t timeout) {
  EInputKey key;
  const ZAMError error = FilterOf(self).GetInputEvent(key, timeout, /*message_aware=*/true);
  // On failure the plug-in's record is left unwritten, so it must look at the result before it
  // reads the event.
  if (error.Succeeded()) *event = {key.device, key.deviceNumber, key.code};
  return error.Word();
}

RTMResult FlushInputQueue(Self* self, int32_t limit) {
  FilterOf(self).FlushInputQueue(limit);
  return RTM_SUCCESS;
}

RTMResult GetStickPosition(Self* self, RTMVector* position, int32_t device_number) {
  const auto [x, y, z] = FilterOf(self).GetStickPosition(device_number);
  *position = {x, y, z};
  return RTM_SUCCESS;
}

int32_t IsJoyButtonPushing(Self* self, int32_t code, int32_t device_number) {
  return FilterOf(self).IsJoyButtonPushing(code, device_number);
}

int32_t GetJoyButtonPushed(Self* self, int32_t code, int32_t device_number) {
  return FilterOf(self).GetJoyButtonPushed(code, device_number);
}

// Here the device number comes before the code, while the two queries above take the code first.
// Both are int32_t, so swapped arguments would compile.
RTMResult FlushJoyButtonPushed(Self* self, int32_t device_number, int32_t code) {
  return FilterOf(self).FlushJoyButtonPushed(device_number, code).Word();
}

// ---- The cursor. The tree lock keeps the display from being closed meanwhile.

void GetCursorPos(Self* self, RTMPoint* position) {
  // Read before the wait for the lock, so that the answer is the place at the time of the call.
  Point point = EWindow::GetCursorPos();
  const ScopedTreeLock lock;
  // Without a window the plug-in gets screen coordinates, with one those of its client area.
  if (const EWindow* window = FilterOf(self).GetWindow()) point = window->ScreenToClient(point);
  *position = {point.x, point.y};
}

int32_t MoveCursorPos(Self* self, int32_t x, int32_t y) {
  const ScopedTreeLock lock;
  const EWindow* window = FilterOf(self).GetWindow();
  // The reverse of GetCursorPos: {0, 0} means the corner of the client area when there is a
  // window, and the origin of the screen when there is none.
  EWindow::SetCursorPos(window ? window->ClientToScreen({x, y}) : Point{x, y});
  return 1;
}

constexpr RTM_INPUT_FILTER_INTERFACE kEntries = {
    .LoadInputFilter = LoadInputFilter,
    .DeleteInputFilter = DeleteInputFilter,
    .OpenFilter = OpenFilter,
    .CloseFilter = CloseFilter,
    .GetInputEvent = GetInputEvent,
    .FlushInputQueue = FlushInputQueue,
    .GetCapturedJoyStick = [](Self* self) { return FilterOf(self).GetCapturedJoysticks(); },
    .GetStickPosition = GetStickPosition,
    .IsJoyButtonPushing = IsJoyButtonPushing,
    .GetJoyButtonPushed = GetJoyButtonPushed,
    .FlushJoyButtonPushed = FlushJoyButtonPushed,
    .GetCursorPos = GetCursorPos,
    .MoveCursorPos = MoveCursorPos,
};
// A slot left out of the initialiser would silently be null. The count stops the build when the
// table grows: 13 slots are 104 bytes with 8-byte pointers.
static_assert(sizeof(kEntries) == 13 * sizeof(void*));

}  // namespace

TypedInterface InputFilterInterface() {
  return TypedInterface::Of<RTMInputFilter>(u"RTM_INPUT_FILTER_INTERFACE", NameMatch::kIgnoreCase,
                                            kEntries);
}

}  // namespace pimora
