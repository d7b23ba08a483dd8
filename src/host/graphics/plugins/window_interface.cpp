// RTM_WINDOW_INTERFACE.
#include "engine/window/game_window.h"
#include "host/graphics/plugins/interfaces.h"
#include "host/graphics/window/window.h"
#include "script/object/values/string.h"
#include "sprite/core/tree_lock.h"
#include "sprite/window/window_sprite.h"

namespace pimora {
namespace {

using Self = RTM_WINDOW_INTERFACE;

RTMWindow& WindowOf(Self* self) { return OwnerOf<RTMWindow>(self); }

// ---- The display.

intptr_t GetWindowHandle(Self* self) {
  const auto game_window = WindowOf(self).GetGameWindow();
  // Having no game window is not an error for the queries here: they answer with 0 or a default
  // value.
  return game_window ? game_window->GetHandle() : 0;
}

RTMResult CreateDisplay(Self* self, const char* caption, int32_t level, int32_t width,
                        int32_t height, int32_t depth, int32_t frequency) {
  const RTMWindow::Mode mode = {{width, height}, depth, frequency};
  return WindowOf(self).CreateDisplay(TextOf(caption), level, mode).Word();
}

uint32_t GetOptionalFuncFlag(Self* self) {
  const auto game_window = WindowOf(self).GetGameWindow();
  // 0 may also come from a window that has no flags set, so a plug-in cannot tell the two cases
  // apart by this call.
  return game_window ? game_window->GetOptionFlags() : 0;
}

void SetOptionalFuncFlag(Self* self, uint32_t flags) {
  // The slot returns nothing, so there is no way to tell the plug-in of an error, and it is
  // dropped on purpose.
  WindowOf(self).SetOptionalFuncFlag(flags).Ignore();
}

RTMResult ChangeCooperationLevel(Self* self, int32_t level) {
  return WindowOf(self).ChangeCooperationLevel(level).Word();
}

RTMResult ChangeDisplaySize(Self* self, int32_t width, int32_t height, int32_t depth,
                            int32_t frequency) {
  return WindowOf(self).ChangeDisplaySize({{width, height}, depth, frequency}).Word();
}

void GetRequestedSize(Self* self, RTMSize* size) {
  const auto game_window = WindowOf(self).GetGameWindow();
  const Size requested = game_window ? game_window->GetRequestedSize() : Size();
  *size = {requested.width, requested.height};
}

void UpdateWindow(Self* self) {
  // Fetched before the tree is unlocked. Locals die in reverse order, so the unlocked stretch ends
  // before this hold on the window is given up.
  const auto game_window = WindowOf(self).GetGameWindow();
  const ScopedTreeUnlock unlock;  // Painting needs the lock.
  if (game_window) game_window->UpdateWindow();
}

int32_t IsWindowActive(Self* self) {
  const auto game_window = WindowOf(self).GetGameWindow();
  return game_window && game_window->IsWindowActive();
}

// ---- Commands.

void EnableCommandQueue(Self* self, int32_t enable) {
  if (const auto root = WindowOf(self).GetWindowSprite()) root->EnableCommandQueue(enable != 0);
}

void FlushCommandQueue(Self* self, int32_t enable) {
  if (const auto root = WindowOf(self).GetWindowSprite()) root->FlushCommandQueue(enable != 0);
}

// The slot must hold null or a string that the record owns, because the old one is released. That
// happens first, so `text` must not point into it. The new string then belongs to the plug-in.
void ReplaceString(RTM_OBJECT*& string, std::u16string_view text) {
  if (string) string->Release(string);
  string = HandOver(std::make_unique<RTMString>(text));
}

RTMResult GetCommand(Self* self, RTMWindowCommand* record, uint32_t timeout, int32_t remove) {
  const auto root = WindowOf(self).GetWindowSprite();
  if (!root) return RTM_FAILURE;
  EWndSpriteCmd command;
  const ZAMError error = root->GetCommand(command, timeout, remove != 0);
  // Nothing in the record has been touched so far, so after a failure it still holds the strings
  // of the last command.
  if (error.Failed()) return error.Word();

  // A record may be used again and again: each success releases the strings of the one before. Its
  // two handles must be null at the first call.
  ReplaceString(record->id, command.strID);
  ReplaceString(record->full_id, command.strFullID);
  record->notification = command.nNotification;
  record->parameter = command.nParameter;
  return RTM_SUCCESS;
}

void QueueCommand(Self* self, const char16_t* id, int32_t notification, int32_t parameter) {
  const auto root = WindowOf(self).GetWindowSprite();
  // Without a window sprite the command is silently lost, as the slot has no result.
  if (root) root->QueueCommand(TextOf(id), notification, parameter);
}

void CallMouseMove(Self* self) {
  const auto game_window = WindowOf(self).GetGameWindow();  // Kept alive for the window sprite.
  if (const auto root = WindowOf(self).GetWindowSprite()) root->CallMouseMove();
}

// ---- Keeping step with the window's thread.

RTMResult Unlock(Self* self) {
  const auto root = WindowOf(self).GetWindowSprite();
  // With no window sprite there is nothing to unlock, which counts as success. SyncTimePaint below
  // fails in the same case.
  return (root ? root->Unlock() : zamErrSuccess).Word();
}

RTMResult SyncTimePaint(Self* self, uint32_t timeout) {
  const auto root = WindowOf(self).GetWindowSprite();
  return (root ? root->SyncTimePaint(timeout) : zamErrGeneral).Word();
}

void AsyncTimePaint(Self* self) {
  if (const auto root = WindowOf(self).GetWindowSprite()) root->AsyncTimePaint();
}

RTMResult CallOnWindowThread(Self* self, intptr_t (*function)(void*), void* argument,
                             intptr_t* result, int32_t post) {
  const auto game_window = WindowOf(self).GetGameWindow();
  if (!function || !game_window) return RTM_FAILURE;
  // A posted call from another thread may run after this function has returned, when the plug-in's
  // variable no longer exists. So the answer is set to 0 now and the later one is thrown away. If
  // the caller waits, or is the window's own thread, the pointer is kept and gets the real answer.
  if (post != 0 && result && !game_window->IsWindowThread()) {
    *result = 0;
    result = nullptr;  // It may be gone by the time of the call.
  }
  // Captured by value, as the call may outlive this frame, and only after `result` may have been
  // cleared above. What `argument` points to is not copied: the plug-in must keep it until the
  // function has run.
  const auto call = [=] {
    const intptr_t answer = function(argument);
    if (result) *result = answer;
  };
  return WindowOf(self).CallOnWindowThread(call, post != 0).Word();
}

constexpr RTM_WINDOW_INTERFACE kEntries = {
    .GetWindowHandle = GetWindowHandle,
    .CreateDisplay = CreateDisplay,
    .CloseDisplay = kAlwaysSucceeds<RTMWindow, &RTMWindow::CloseDisplay>,
    .GetOptionalFuncFlag = GetOptionalFuncFlag,
    .SetOptionalFuncFlag = SetOptionalFuncFlag,
    .ChangeCooperationLevel = ChangeCooperationLevel,
    .ChangeDisplaySize = ChangeDisplaySize,
    .GetRequestedSize = GetRequestedSize,
    .UpdateWindow = UpdateWindow,
    .IsWindowActive = IsWindowActive,
    .EnableCommandQueue = EnableCommandQueue,
    .FlushCommandQueue = FlushCommandQueue,
    .GetCommand = GetCommand,
    .QueueCommand = QueueCommand,
    .CallMouseMove = CallMouseMove,
    .Lock = [](Self* self, uint32_t timeout) { return WindowOf(self).LockWindow(timeout).Word(); },
    .Unlock = Unlock,
    .SyncTimePaint = SyncTimePaint,
    .AsyncTimePaint = AsyncTimePaint,
    .ShowCursor = [](Self* self, int32_t show) { WindowOf(self).ShowCursor(show != 0); },
    .IsShowCursor = [](Self* self) -> int32_t { return WindowOf(self).IsShowCursor(); },
    .CallOnWindowThread = CallOnWindowThread,
};
// 22 slots, or 176 bytes with 8-byte pointers. A new method needs an entry above as well as a new
// count, or plug-ins would find a null there.
static_assert(sizeof(kEntries) == 22 * sizeof(void*));

}  // namespace

TypedInterface WindowInterface() {
  // Unlike the other three tables, this one must be asked for with its name in the exact case.
  return TypedInterface::Of<RTMWindow>(u"RTM_WINDOW_INTERFACE", NameMatch::kExact, kEntries);
}

}  // namespace pimora
