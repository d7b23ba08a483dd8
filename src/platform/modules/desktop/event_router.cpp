/*
 * Empties SDL's queue and turns its events into WindowEvents for the windows whose SDL ids they
 * carry. RouteEvents() drives this: Route() picks a handler by type, the handler updates the
 * tracked modifiers, buttons or composition, and Send() stamps modifiers and buttons on the event,
 * so they must be up to date before sending. ApplyPreferences() settles cursor, text input and
 * screen saver from the wishes of the registered windows. Off screen, a simulated pointer stands
 * in for the real one.
 */
#include "platform/modules/desktop/event_router.h"

#include <algorithm>
#include <utility>

#include "platform/modules/desktop/display_connection.h"
#include "platform/modules/desktop/key_map.h"
#include "platform/modules/desktop/sdl_window.h"
#include "platform/modules/desktop/surface.h"
#include "platform/modules/desktop/video_thread.h"
#include "platform/text/unicode.h"

namespace pimora::platform::sdl {
namespace {

using Kind = WindowEvent::Kind;

constexpr char16_t kFirstNonAscii = 0x80;

SDL_Cursor* CreateNativeCursor(const Cursor& cursor) {
  if (cursor.shape == Cursor::Shape::kPicture) {
    const SurfacePtr surface = WrapPicture(cursor.picture, SDL_PIXELFORMAT_ARGB8888);
    SDL_Cursor* native = SDL_CreateColorCursor(surface.get(), cursor.hot_spot.x, cursor.hot_spot.y);
    if (native != nullptr) return native;
  }
  const bool beam = cursor.shape == Cursor::Shape::kTextBeam;
  return SDL_CreateSystemCursor(beam ? SDL_SYSTEM_CURSOR_IBEAM : SDL_SYSTEM_CURSOR_ARROW);
}

// The engine's Arrow() and TextBeam() are other objects than the module's own, which windows start
// with, yet they show the same pointer.
bool ShowTheSame(const CursorHandle& a, const CursorHandle& b) {
  if (a == b) return true;
  return a != nullptr && b != nullptr && a->shape == b->shape &&
         a->shape != Cursor::Shape::kPicture;
}

}  // namespace

EventRouter& Router() {
  static auto* const router = new EventRouter;  // The video thread outlives static destruction.
  return *router;
}

void EventRouter::Add(SdlWindow* window) {
  windows_.push_back(window);
  display_descriptor_ = FindDisplayDescriptor(window->Handle());
  ApplyPreferences();
}

void EventRouter::Remove(SdlWindow* window) {
  std::erase(windows_, window);
  ApplyPreferences();
}

bool EventRouter::NeedsPolling() const {
  // Windows on a real display without a descriptor give a waiting thread nothing to wake it. Input
  // methods and joysticks, below, bring input by other ways than the display connection.
  if (!windows_.empty() && display_descriptor_ < 0 && !IsOffScreen()) return true;
  return std::ranges::any_of(windows_, [](const SdlWindow* window) {
    return window->Preferences().input_method || window->Preferences().joysticks.any();
  });
}

SdlWindow* EventRouter::Find(SDL_Window* handle) const {
  const auto found = std::ranges::find(windows_, handle, &SdlWindow::Handle);
  return found != windows_.end() ? *found : nullptr;
}

void EventRouter::RouteEvents() {
  // Routing may itself talk to the display and so read further events; the last pump finds none.
  SDL_Event event;
  for (SDL_PumpEvents(); SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) != 0; SDL_PumpEvents()) {
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      Route(event);
    }
  }
}

void EventRouter::Route(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      return RouteWindowEvent(event.window);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return RouteKey(event.key);
    case SDL_TEXTINPUT:
      return RouteText(event.text);
    case SDL_TEXTEDITING:
      return RouteEditing(event.edit);
    case SDL_MOUSEMOTION:
      buttons_ = event.motion.state;
      last_client_point_ = {event.motion.x, event.motion.y};
      return Send(Find(event.motion.windowID), {Kind::kPointerMoved, 0, last_client_point_});
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return RouteButton(event.button);
    case SDL_MOUSEWHEEL:
      return RouteWheel(event.wheel);
    case SDL_DISPLAYEVENT:
      for (SdlWindow* window : windows_) Send(window, {Kind::kDisplayChanged});
      return;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
      // SDL leaves the dropped string to the receiver, and drops are not passed on, so it is freed
      // here.
      return SDL_free(event.drop.file);
    default:
      return RouteJoystick(event);
  }
}

void EventRouter::RouteWindowEvent(const SDL_WindowEvent& event) {
  SdlWindow* window = Find(event.windowID);
  if (window == nullptr) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      window->RefreshGeometry();
      return window->PresentAll();
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      return window->RefreshGeometry();
    case SDL_WINDOWEVENT_CLOSE:
      return Send(window, {Kind::kCloseRequested});
    case SDL_WINDOWEVENT_ENTER:
      // The cursor is one for the whole process, so entering a window has to bring in its shape.
      return ApplyPreferences();
    case SDL_WINDOWEVENT_LEAVE:
      return Send(window, {Kind::kPointerLeft});
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Keys may have changed while another program had the focus and got their events.
      modifiers_ = ToModifiers(SDL_GetModState());
      ApplyPreferences();
      return Send(window, {Kind::kFocusGained});
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      // A change of display mode drops the focus for a moment; that is not the user leaving.
      const SdlWindow* successor = Find(SDL_GetKeyboardFocus());
      if (successor == window) return;
      if (std::exchange(composing_, false)) Send(window, {Kind::kCompositionEnded});
      if (successor == nullptr) return Send(window, {Kind::kFocusLost});
      // The code tells where the focus went: the id of our other window, or one shared value for
      // dialogs.
      return Send(window,
                  {Kind::kFocusLost, successor->IsDialog() ? kFocusInDialog : successor->Id()});
    }
    default:
      return;
  }
}

void EventRouter::RouteKey(const SDL_KeyboardEvent& event) {
  // Updated even when no window gets the key, as later events carry the modifiers too.
  modifiers_ = ToModifiers(event.keysym.mod);
  SdlWindow* window = Find(event.windowID);
  const int32_t key = ToVirtualKey(event.keysym);
  if (window == nullptr || key == kKeyNone) return;

  const bool down = event.type == SDL_KEYDOWN;
  Send(window, {down ? Kind::kKeyDown : Kind::kKeyUp, key});
  if (!down) return;

  // SDL's text input never reports a line break.
  if (key == kKeyReturn) {
    // Alt+Return sends the key alone, and during a composition Return belongs to the input method.
    if ((modifiers_ & kModifierAlt) == 0 && !composing_) Send(window, {Kind::kCharacter, u'\r'});
  } else if (!window->Preferences().input_method) {
    // With an input method on, characters come through RouteText(); making them here too would
    // double them.
    if (const char16_t typed = ToCharacter(event.keysym)) Send(window, {Kind::kCharacter, typed});
  }
}

void EventRouter::RouteText(const SDL_TextInputEvent& event) {
  SdlWindow* window = Find(event.windowID);
  if (window == nullptr || !window->Preferences().input_method) return;

  std::u16string text = FromUtf8(event.text);
  // A lone ASCII character outside a composition is ordinary typing: "a" is sent as kCharacter.
  // "é" is one unit too, but 0xE9 is not below 0x80, so it is sent as a composition started,
  // committed and ended.
  if (!composing_ && text.size() == 1 && text[0] < kFirstNonAscii) {
    return Send(window, {Kind::kCharacter, text[0]});
  }
  if (!std::exchange(composing_, false)) Send(window, {Kind::kCompositionStarted});
  Send(window, {.kind = Kind::kCompositionCommitted, .text = std::move(text)});
  Send(window, {Kind::kCompositionEnded});
}

void EventRouter::RouteEditing(const SDL_TextEditingEvent& event) {
  const bool composing = event.text[0] != '\0';
  // Only the change between composing and not composing is sent; further edits of the same
  // composition are swallowed.
  if (std::exchange(composing_, composing) == composing) return;
  Send(Find(event.windowID), {composing ? Kind::kCompositionStarted : Kind::kCompositionEnded});
}

void EventRouter::RouteButton(const SDL_MouseButtonEvent& event) {
  const bool down = event.type == SDL_MOUSEBUTTONDOWN;
  // SDL_BUTTON shifts by the number less one, so button 3 gives the mask 4. Buttons past X2 are
  // still sent, but not tracked.
  if (event.button >= SDL_BUTTON_LEFT && event.button <= SDL_BUTTON_X2) {
    const uint32_t mask = SDL_BUTTON(event.button);
    buttons_ = down ? buttons_ | mask : buttons_ & ~mask;
  }
  last_client_point_ = {event.x, event.y};
  // `clicks` counts on through a quick series, so the second and fourth presses are double clicks
  // and the third is a plain one.
  Send(Find(event.windowID), {.kind = down ? Kind::kButtonDown : Kind::kButtonUp,
                              .code = ToButtonKey(event.button),
                              .point = last_client_point_,
                              .double_click = down && event.clicks % 2 == 0});
}

void EventRouter::RouteWheel(const SDL_MouseWheelEvent& event) {
  if (event.y == 0) return;
  // The point is that of the last motion or button event. Two notches towards the user, y = -2,
  // become -2 * kWheelNotch.
  Send(Find(event.windowID), {Kind::kWheel, event.y * kWheelNotch, last_client_point_});
}

void EventRouter::RouteJoystick(const SDL_Event& event) {
  const std::optional<int32_t> index = joysticks_.Apply(event);
  if (!index) return;
  for (SdlWindow* window : windows_) {
    if (!window->Preferences().joysticks.test(static_cast<size_t>(*index))) continue;
    // The whole state is sent, not the change, so an unplugged joystick shows up as one with
    // everything released.
    Send(window, {.kind = Kind::kJoystick, .code = *index, .joystick = joysticks_.State(*index)});
  }
}

SdlWindow* EventRouter::FindById(int32_t id) const {
  const auto found = std::ranges::find(windows_, id, &SdlWindow::Id);
  return found != windows_.end() ? *found : nullptr;
}

void EventRouter::Send(SdlWindow* window, WindowEvent event) const {
  // Find() gives null for windows that are not ours or already removed, and callers pass that on
  // unchecked.
  if (window == nullptr) return;
  const bool owns_dialog = std::ranges::count(windows_, window->Id(), &SdlWindow::Owner) != 0;
  // A window that owns a dialog is shut off from input. The test relies on the order of Kind:
  // everything from kCloseRequested on is dropped, joystick events excepted, and kinds declared
  // earlier pass.
  if (owns_dialog && event.kind >= Kind::kCloseRequested && event.kind != Kind::kJoystick) return;
  event.modifiers = modifiers_;
  event.pointer_flags = ToPointerFlags(buttons_, modifiers_);
  window->Enqueue(std::move(event));
}

void EventRouter::ApplyPreferences() {
  if (const SdlWindow* hovered = Find(SDL_GetMouseFocus())) {
    ShowCursor(hovered->Preferences().cursor);
  }

  const SdlWindow* focused = Find(SDL_GetKeyboardFocus());
  const bool input_method = focused != nullptr && focused->Preferences().input_method;
  // Text input is started or stopped only on a change, but the composition area is passed on each
  // time, as it may have moved.
  if (input_method != (SDL_IsTextInputActive() == SDL_TRUE)) {
    input_method ? SDL_StartTextInput() : SDL_StopTextInput();
  }
  if (input_method) {
    const SDL_Rect area = ToSdlRect(focused->Preferences().composition_area);
    SDL_SetTextInputRect(&area);
  }

  // One window that refuses the screen saver turns it off for all; with no windows it is on.
  const bool screen_saver = std::ranges::all_of(
      windows_, [](const SdlWindow* window) { return window->Preferences().screen_saver; });
  screen_saver ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
}

void EventRouter::ShowCursor(const CursorHandle& cursor) {
  if (ShowTheSame(cursor, shown_cursor_)) return;
  shown_cursor_ = cursor;
  if (cursor != nullptr) {
    // The new cursor is set before the old one is freed, so that SDL is not left showing a freed
    // one.
    SDL_Cursor* previous = std::exchange(native_cursor_, CreateNativeCursor(*cursor));
    SDL_SetCursor(native_cursor_);
    SDL_FreeCursor(previous);
  }
  SDL_ShowCursor(cursor != nullptr ? SDL_ENABLE : SDL_DISABLE);
}

// Over one of our windows the window's own motion events say where the pointer is. The global
// state is refreshed only by raw device events, which a server may not send for synthetic input,
// and then it keeps an old position.
Point EventRouter::PointerPosition() const {
  if (IsOffScreen()) return simulated_pointer_;
  Point position;
  if (const SdlWindow* hovered = Find(SDL_GetMouseFocus())) {
    SDL_GetMouseState(&position.x, &position.y);
    // Local (10, 5) in a client area at (200, 100) is (210, 105) on the screen.
    return position + hovered->ClientBox().Origin();
  }
  SDL_GetGlobalMouseState(&position.x, &position.y);
  return position;
}

void EventRouter::MovePointer(Point position) {
  if (!IsOffScreen()) {
    SDL_WarpMouseGlobal(position.x, position.y);
    return;
  }
  // Off screen no motion event comes from SDL, so one is made here, unless the pointer stays put.
  // The position is stored first because WindowUnderPointer() reads it.
  if (std::exchange(simulated_pointer_, position) == position) return;
  if (SdlWindow* window = WindowUnderPointer()) {
    Send(window, {Kind::kPointerMoved, 0, position - window->ClientBox().Origin()});
  }
}

SdlWindow* EventRouter::WindowUnderPointer() const {
  if (!IsOffScreen()) return Find(SDL_GetMouseFocus());
  // Searched from the back, so where windows overlap, the one added last wins.
  const auto topmost = std::find_if(windows_.rbegin(), windows_.rend(), [&](SdlWindow* window) {
    return window->ClientBox().Contains(simulated_pointer_);
  });
  return topmost != windows_.rend() ? *topmost : nullptr;
}

}  // namespace pimora::platform::sdl
