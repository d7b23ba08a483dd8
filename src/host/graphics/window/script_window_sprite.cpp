#include "host/graphics/window/script_window_sprite.h"

#include "engine/window/window.h"
#include "host/graphics/window/window.h"
#include "host/graphics/window/window_pictures.h"

namespace pimora {

ScriptWindowSprite::~ScriptWindowSprite() {
  if (!GetWindow()) return;
  const ScopedTreeUnlock unlock;
  DetachFromWindow();
}

intptr_t ScriptWindowSprite::HandleMessage(EWindow& window, const WindowMessage& message) {
  if (message.type == MessageType::kClose) {
    const ScopedTreeLock lock;
    QueueCommand(u"ID_APP_EXIT", 0, 0);
    return 0;
  }
  if (message.type == MessageType::kSize) owner_.UpdateViewRect();
  return EWindowSpriteInterface::HandleMessage(window, message);
}

bool ScriptWindowSprite::OnSetCursor(Point point) {
  EWindow* const window = GetWindow();
  if (!window) return true;
  if (!owner_.IsShowCursor()) {
    window->SetCursor(nullptr);
  } else if (!EWindowSpriteInterface::OnSetCursor(point)) {
    SetCursorByName(u"IDC_ARROW").Ignore();
  }
  return true;
}

ZAMError ScriptWindowSprite::SetCursorByName(std::u16string_view name) {
  EWindow* const window = GetWindow();
  if (!window || !owner_.IsShowCursor()) return zamErrGeneral;
  const platform::CursorHandle cursor = FindCursor(name);
  window->SetCursor(cursor ? cursor : platform::Cursor::Arrow());
  return SuccessIf(cursor != nullptr);
}

platform::CursorHandle ScriptWindowSprite::FindCursor(std::u16string_view name) {
  const auto known = cursors_.find(name);
  if (known != cursors_.end()) return known->second;
  return cursors_[std::u16string(name)] = LoadNamedCursor(environment_, name);
}

}  // namespace pimora
