// Hands SDL's one stream of events to the windows they concern, and keeps the state that SDL has
// once for the process but the engine wants per window: pointer shape, text input, screen saver.
// Belongs to the video thread.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/desktop/cursor.h"
#include "platform/desktop/window_event.h"
#include "platform/modules/desktop/joysticks.h"

namespace pimora::platform::sdl {

class SdlWindow;

class EventRouter {
 public:
  void Add(SdlWindow* window);
  void Remove(SdlWindow* window);
  SdlWindow* FindById(int32_t id) const;

  // Whether input may arrive that no descriptor announces.
  bool NeedsPolling() const;

  // Becomes readable when the display sends something; -1 when there is no such descriptor.
  int DisplayDescriptor() const { return display_descriptor_; }

  void RouteEvents();

  // Brings SDL's process-wide state in line with the windows' wishes.
  void ApplyPreferences();

  bool OpenJoystick(int32_t index) { return joysticks_.Open(index); }

  Point PointerPosition() const;
  void MovePointer(Point position);
  SdlWindow* WindowUnderPointer() const;

  // Off screen there is no real pointer; it is wherever it was last said to be.
  void NotePointer(Point position) { simulated_pointer_ = position; }

 private:
  SdlWindow* Find(SDL_Window* handle) const;
  SdlWindow* Find(uint32_t sdl_id) const { return Find(SDL_GetWindowFromID(sdl_id)); }

  void Route(const SDL_Event& event);
  void RouteWindowEvent(const SDL_WindowEvent& event);
  void RouteKey(const SDL_KeyboardEvent& event);
  void RouteText(const SDL_TextInputEvent& event);
  void RouteEditing(const SDL_TextEditingEvent& event);
  void RouteButton(const SDL_MouseButtonEvent& event);
  void RouteWheel(const SDL_MouseWheelEvent& event);
  void RouteJoystick(const SDL_Event& event);
  void Send(SdlWindow* window, WindowEvent event) const;
  void ShowCursor(const CursorHandle& cursor);

  std::vector<SdlWindow*> windows_;
  Joysticks joysticks_;
  int display_descriptor_ = -1;

  // As of the event being routed; SDL's own getters are already ahead of it.
  int32_t modifiers_ = 0;
  uint32_t buttons_ = 0;
  Point last_client_point_;
  bool composing_ = false;

  Point simulated_pointer_;
  CursorHandle shown_cursor_ = Cursor::Arrow();
  SDL_Cursor* native_cursor_ = nullptr;
};

EventRouter& Router();

}  // namespace pimora::platform::sdl
