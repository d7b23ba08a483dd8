// The methods of the script's Window. Without a display most of them do nothing, and say 0.
#include "engine/window/game_window.h"
#include "engine/window/stereo/anaglyph_view.h"
#include "engine/window/stereo/device_views.h"
#include "engine/window/stereo/interleaved_view.h"
#include "engine/window/stereo/quad_buffer_view.h"
#include "host/graphics/devices.h"
#include "host/graphics/script_files.h"
#include "host/graphics/script_structures.h"
#include "host/graphics/window/sliced_wait.h"
#include "host/graphics/window/window.h"
#include "script/object/method_table.h"
#include "script/vm/environment/environment.h"
#include "sprite/window/window_sprite.h"

namespace pimora {
namespace {

using OptionalFlag = std::optional<bool>;
using OptionalTimeout = std::optional<uint32_t>;

constexpr WaitSlicing kCommandSlicing = {.shortest_sliced = 100, .slice = 10};
constexpr WaitSlicing kLockSlicing = {.shortest_sliced = 100, .slice = 33};
// ProcessUserInput passes both to PumpMessages. A script can replace the time but not the count.
constexpr uint32_t kInputBatchSize = 32;
constexpr uint32_t kInputBatchMilliseconds = 30;

// Flags of the interleaved view.
constexpr int32_t kInterleaveRows = 1;
constexpr int32_t kSwapEyes = 2;

// The display

DisplaySettings DefaultDisplay(const MethodCall& call) {
  // The calling script's environment supplies the defaults. Without one, only the cooperation
  // level is set here, and the other settings keep the values a new DisplaySettings starts with.
  if (const RTMEnvironment* environment = EnvironmentOf(&call.Context())) {
    return environment->Display();
  }
  DisplaySettings settings;
  settings.cooperation_level = kLevelWindow;
  return settings;
}

// Width, height, depth and frequency, from the argument `first` on.
ZAMError ReadMode(const MethodCall& call, size_t first, RTMWindow::Mode& mode) {
  // The fields start at the defaults, so one that Read leaves alone keeps its default. Argument 0
  // is the window: CreateDisplay passes 3 and reads arguments 3 to 6, and ChangeDisplaySize passes
  // 1 and reads 1 to 4. After an error the mode may be half filled, and both callers return
  // without using it.
  const DisplaySettings defaults = DefaultDisplay(call);
  mode = {{defaults.width, defaults.height}, defaults.depth, defaults.frequency};
  // The order of this list is the order of the script's arguments, because `first` advances with
  // each field.
  for (int32_t* field : {&mode.size.width, &mode.size.height, &mode.depth, &mode.frequency}) {
    RETURN_IF_ERROR(call.Read(first++, *field));
  }
  return zamErrSuccess;
}

// The mode is read before the window is touched, so a bad argument leaves the present display as
// it was. A failure to create reaches the script as a number it can test, not as an error of the
// call.
ZAMError CreateDisplay(RTMWindow& window, MethodCall& call, std::optional<std::u16string> caption,
                       std::optional<int32_t> level) {
  RTMWindow::Mode mode;
  RETURN_IF_ERROR(ReadMode(call, 3, mode));
  const DisplaySettings defaults = DefaultDisplay(call);
  // Must come before the creation, since the new display takes its icon, cursors and way of going
  // full screen from this environment.
  window.SetEnvironment(EnvironmentOf(&call.Context()));
  const ZAMError result = window.CreateDisplay(EString(caption.value_or(defaults.caption)),
                                               level.value_or(defaults.cooperation_level), mode);
  return call.Return(result.Code());
}

ZAMError CloseDisplay(RTMWindow& window, MethodCall& call) {
  window.CloseDisplay();
  return call.Return();
}

ZAMError GetOptionalFuncFlag(RTMWindow& window, MethodCall& call) {
  // The local copy shares ownership, so the game window outlives this call even if another thread
  // closes the display between the test and the use. The other methods here hold their window or
  // window sprite the same way.
  const auto game_window = window.GetGameWindow();
  return call.Return(game_window ? game_window->GetOptionFlags() : 0);
}

ZAMError SetOptionalFuncFlag(RTMWindow& window, MethodCall& call, uint32_t flags) {
  // A failure, such as having no game window, is dropped, and the script cannot tell it from
  // success.
  window.SetOptionalFuncFlag(flags).Ignore();
  return call.Return();
}

ZAMError ChangeCooperationLevel(RTMWindow& window, MethodCall& call, std::optional<int32_t> level) {
  // A missing level means the environment's default, not the level the window has now.
  window.ChangeCooperationLevel(level.value_or(DefaultDisplay(call).cooperation_level)).Ignore();
  return call.Return();
}

ZAMError ChangeDisplaySize(RTMWindow& window, MethodCall& call) {
  RTMWindow::Mode mode;
  // Arguments left out come from the environment's defaults, not from the present mode. After a
  // change to 800 by 600, a call with a width alone takes its height from the defaults again, not
  // 600.
  RETURN_IF_ERROR(ReadMode(call, 1, mode));
  window.ChangeDisplaySize(mode).Ignore();
  return call.Return();
}

ZAMError SetChangeDisplayModeFlag(RTMWindow& window, MethodCall& call, OptionalFlag change) {
  window.SetChangeDisplayModeFlag(change.value_or(true));
  return call.Return();
}

ZAMError GetDisplaySize(RTMWindow& window, MethodCall& call) {
  return ReturnStructure(call, window.GetDisplaySize());
}

ZAMError IsWindowActive(RTMWindow& window, MethodCall& call) {
  const auto game_window = window.GetGameWindow();
  return call.Return(game_window && game_window->IsWindowActive());
}

ZAMError InitWindowPosition(RTMWindow& window, MethodCall& call, std::optional<int32_t> x,
                            std::optional<int32_t> y) {
  // Only remembered here, for the next display; a window that is already open does not move. Each
  // coordinate falls back by itself, so a call with x = 100 alone stores {100, INT32_MIN}.
  window.InitWindowPosition(
      {x.value_or(RTMWindow::kDefaultPosition), y.value_or(RTMWindow::kDefaultPosition)});
  return call.Return();
}

ZAMError GetNormalWindowPosition(RTMWindow& window, MethodCall& call) {
  RTMStructure* const position = NamedStructureArgument<Point>(call, 1);
  if (!position) return u"GetNormalWindowPosition に Point 構造体が指定されていません";
  const auto game_window = window.GetGameWindow();
  // Empty both without a game window and when the window has no such rectangle to give. The
  // structure is then left untouched, so a script has to test the answer before it uses the
  // position.
  const std::optional<Rect> frame = game_window ? game_window->GetNormalWindowRect() : std::nullopt;
  if (frame) WriteStructure(*position, Point{frame->left, frame->top});
  return call.Return(frame.has_value());
}

// Stereo

struct StereoViewKind {
  std::u16string_view name;
  bool (*is_supported)();
  I3DImageView* (*create)(int32_t flags);
};

// The integer means something different to each view: a mix for the anaglyph, a set of bits for
// the interleaved view, and nothing to the other three. A script asks is_supported through
// IsSupportedStereoDisplayMode; SetStereoDisplayMode goes straight to create.
constexpr StereoViewKind kStereoViews[] = {
    {u"AnaglyphView", [] { return true; },
     [](int32_t mix) -> I3DImageView* { return new EAnaglyphView(mix); }},
    {u"DDStereoscopic", [] { return GetDrawDevice() && GetDrawDevice()->HasStereoDisplayMode(); },
     [](int32_t) -> I3DImageView* { return new EDDStereoscopicView(GetDrawDevice()); }},
    {u"OpenGLQuadBuffer", EOpenGLQuadBufferView::IsOpenGLStereoAvailable,
     [](int32_t) -> I3DImageView* { return new EOpenGLQuadBufferView; }},
    {u"NVStereoBLT", [] { return GetDrawDevice() && PIXDrawImage::IsDirect3D9Available(); },
     [](int32_t) -> I3DImageView* { return new ENVStereoBltView(GetDrawDevice()); }},
    {u"InterleavedView", [] { return true; },
     [](int32_t flags) -> I3DImageView* {
       // The two bits are independent: 1 interleaves rows, 2 swaps the eyes, and 3 does both.
       return new EInterleavedView((flags & kInterleaveRows) != 0, (flags & kSwapEyes) != 0);
     }},
};

const StereoViewKind* FindStereoView(std::u16string_view name) {
  // Names must match exactly, case included. The result points into the constant table, so it
  // stays valid for as long as the program runs.
  const auto* const kind = std::ranges::find(kStereoViews, name, &StereoViewKind::name);
  return kind != std::end(kStereoViews) ? kind : nullptr;
}

ZAMError SetStereoDisplayMode(RTMWindow& window, MethodCall& call, std::u16string_view name,
                              int32_t flags) {
  const StereoViewKind* const kind = FindStereoView(name);
  // A name that is not in the table is no error: it hands the window a null view. Otherwise the
  // window takes ownership of the new one.
  window.SetStereoView(std::unique_ptr<I3DImageView>(kind ? kind->create(flags) : nullptr));
  return call.Return();
}

ZAMError IsSupportedStereoDisplayMode(RTMWindow&, MethodCall& call, std::u16string_view name) {
  const StereoViewKind* const kind = FindStereoView(name);
  return call.Return(kind && kind->is_supported());
}

// Keeping step with the window's thread

// Painting needs the tree lock, whichever window it was taken through.
ZAMError UpdateWindow(RTMWindow& window, MethodCall& call) {
  const auto game_window = window.GetGameWindow();
  // Skipped while this thread holds the tree lock, because the window's thread, which does the
  // drawing, could not get the lock until this thread gave it back.
  if (game_window && !IsTreeLockedByThisThread()) game_window->UpdateWindow();
  return call.Return();
}

ZAMError ProcessUserInput(RTMWindow& window, MethodCall& call, OptionalTimeout timeout) {
  if (const auto root = window.GetWindowSprite()) {
    root->PumpMessages(kInputBatchSize, timeout.value_or(kInputBatchMilliseconds));
  }
  return call.Return();
}

// Even a script that is being stopped gets one attempt. A call made again after a pause may find
// the lock free at once, and the time limit it kept must then go with it, or the next call made
// here would start with what was left of it.
ZAMError Lock(RTMWindow& window, MethodCall& call, OptionalTimeout timeout) {
  // A limit of 0 takes the lock only if that needs no waiting. It also succeeds without a display,
  // where there is nothing to take.
  if (window.LockWindow(0).Succeeded()) {
    MachineOf(call.Context()).RepeatCallIfPaused(zamErrSuccess);
    return call.Return();
  }
  // Reached only when the first attempt failed. Without a limit from the script the wait is
  // endless. Whichever attempt succeeds, the script holds one more level and owes one Unlock.
  return call.ReturnResult(RepeatableWaitInSlices(
      call.Context(), timeout.value_or(platform::kInfinite), kLockSlicing,
      [&](uint32_t milliseconds) { return window.LockWindow(milliseconds); }));
}

ZAMError Unlock(RTMWindow& window, MethodCall& call) {
  return call.ReturnResult(window.UnlockWindow());
}

ZAMError SyncTimePaint(RTMWindow& window, MethodCall& call, uint32_t timeout) {
  // The answer is dropped, so a script does not learn whether the painting was done within its
  // time limit.
  if (const auto root = window.GetWindowSprite()) root->SyncTimePaint(timeout).Ignore();
  return call.Return();
}

ZAMError AsyncTimePaint(RTMWindow& window, MethodCall& call) {
  if (const auto root = window.GetWindowSprite()) root->AsyncTimePaint();
  return call.Return();
}

// Commands

ZAMError EnableCommandQueue(RTMWindow& window, MethodCall& call, OptionalFlag enable) {
  if (const auto root = window.GetWindowSprite()) root->EnableCommandQueue(enable.value_or(true));
  return call.Return();
}

ZAMError FlushCommandQueue(RTMWindow& window, MethodCall& call, OptionalFlag enable) {
  if (const auto root = window.GetWindowSprite()) root->FlushCommandQueue(enable.value_or(true));
  return call.Return();
}

ZAMError QueueCommand(RTMWindow& window, MethodCall& call, std::u16string_view id,
                      int32_t notification, int32_t parameter) {
  // The command goes to the same window sprite that GetCommand reads from. Without a display it is
  // dropped.
  if (const auto root = window.GetWindowSprite()) root->QueueCommand(id, notification, parameter);
  return call.Return();
}

ZAMError GetCommand(RTMWindow& window, MethodCall& call, RTMStructure* target, uint32_t timeout,
                    OptionalFlag remove) {
  if (!target) return u"引数に構造体が指定されていません。";
  const auto root = window.GetWindowSprite();
  // Answered like a wait that ran out, but at once and whatever the time limit. A script that
  // polls for commands needs no special case for a closed display, though its loop then runs
  // without any pause.
  if (!root) return call.ReturnResult(zamErrTimeout);

  // The wait may be long, and the structure may be deleted meanwhile. So the command is received
  // in a local variable, and the structure is written only if the watch still finds it alive.
  const LifeWatch target_watch(*target);
  EWndSpriteCmd command;
  const ZAMError result =
      RepeatableWaitInSlices(call.Context(), timeout, kCommandSlicing, [&](uint32_t milliseconds) {
        return root->GetCommand(command, milliseconds, remove.value_or(true));
      });
  // On a timeout or an error the members keep their old values. If the structure has gone, the
  // script still gets the result of the wait.
  if (result.Succeeded() && target_watch.Alive()) {
    target->SetMemberString(u"strID", command.strID);
    target->SetMemberString(u"strFullID", command.strFullID);
    target->SetMemberInteger(u"nNotification", command.nNotification);
    target->SetMemberInteger(u"nParameter", command.nParameter);
  }
  return call.ReturnResult(result);
}

// The cursor

ZAMError CallMouseMove(RTMWindow& window, MethodCall& call) {
  const auto game_window = window.GetGameWindow();  // Kept alive for the window sprite.
  if (const auto root = window.GetWindowSprite()) root->CallMouseMove();
  return call.Return();
}

ZAMError ShowCursor(RTMWindow& window, MethodCall& call, bool show) {
  // Stored before the mouse move is run, so that whatever the window sprite does for that move
  // already sees the new setting.
  window.ShowCursor(show);
  return CallMouseMove(window, call);
}

ZAMError IsShowCursor(RTMWindow& window, MethodCall& call) {
  return call.Return(window.IsShowCursor());
}

}  // namespace

const MethodTable& RTMWindow::Methods() {
  // Built once, on the first call, which also makes sure that the sprite's table exists by then.
  // The counts include the window itself: GetCommand takes 3 or 4, for the window, the structure,
  // the time limit and the optional flag. The names need their pimora:: because inside this member
  // function a plain CreateDisplay would mean the member of RTMWindow.
  static const MethodTable table(
      {
          Method<pimora::CreateDisplay>(u"CreateDisplay", 1, 7),
          Method<pimora::CloseDisplay>(u"CloseDisplay", 1),
          Method<pimora::GetOptionalFuncFlag>(u"GetOptionalFuncFlag", 1),
          Method<pimora::SetOptionalFuncFlag>(u"SetOptionalFuncFlag", 2),
          Method<pimora::ChangeCooperationLevel>(u"ChangeCooperationLevel", 1, 2),
          Method<pimora::ChangeDisplaySize>(u"ChangeDisplaySize", 1, 5),
          Method<pimora::SetChangeDisplayModeFlag>(u"SetChangeDisplayModeFlag", 1, 2),
          Method<pimora::SetStereoDisplayMode>(u"SetStereoDisplayMode", 2, 3),
          Method<pimora::IsSupportedStereoDisplayMode>(u"IsSupportedStereoDisplayMode", 2),
          Method<pimora::GetDisplaySize>(u"GetDisplaySize", 1),
          Method<pimora::UpdateWindow>(u"UpdateWindow", 1),
          Method<pimora::ProcessUserInput>(u"ProcessUserInput", 1, 2),
          Method<pimora::IsWindowActive>(u"IsWindowActive", 1),
          Method<pimora::InitWindowPosition>(u"InitWindowPosition", 1, 3),
          Method<pimora::GetNormalWindowPosition>(u"GetNormalWindowPosition", 2),
          Method<pimora::EnableCommandQueue>(u"EnableCommandQueue", 1, 2),
          Method<pimora::FlushCommandQueue>(u"FlushCommandQueue", 1, 2),
          Method<pimora::QueueCommand>(u"QueueCommand", 2, 4),
          Method<pimora::GetCommand>(u"GetCommand", 3, 4),
          Method<pimora::CallMouseMove>(u"CallMouseMove", 1),
          Method<pimora::Lock>(u"Lock", 1, 2),
          Method<pimora::Unlock>(u"Unlock", 1),
          Method<pimora::SyncTimePaint>(u"SyncTimePaint", 2),
          Method<pimora::AsyncTimePaint>(u"AsyncTimePaint", 1),
          Method<pimora::ShowCursor>(u"ShowCursor", 2),
          Method<pimora::IsShowCursor>(u"IsShowCursor", 1),
      },
      {.bad_index = u"定義されていない Window 型のメンバ関数を呼び出しています。"},
      RTMSprite::Methods(), MethodOrder::kOwnFirst);
  return table;
}

}  // namespace pimora
