// The window sprite above a script's Window. It leaves closing to the script, keeps the image
// fitted to the window, and shows the cursors that the environment names.
#pragma once

#include <map>
#include <string>

#include "platform/desktop/cursor.h"
#include "sprite/window/window_sprite.h"

namespace pimora {

class RTMEnvironment;
class RTMWindow;

class ScriptWindowSprite final : public EWindowSpriteInterface {
  ZAM_CLASS(ScriptWindowSprite, EWindowSpriteInterface);

  // `owner` is used only while there is a game window. The environment may be null.
  ScriptWindowSprite(RTMWindow& owner, const RTMEnvironment* environment)
      : owner_(owner), environment_(environment) {}
  ~ScriptWindowSprite() override;

  intptr_t HandleMessage(EWindow& window, const WindowMessage& message) override;
  bool OnSetCursor(Point point) override;
  // Fails, and shows the arrow, for a name that the environment does not know.
  ZAMError SetCursorByName(std::u16string_view name) override;

 private:
  platform::CursorHandle FindCursor(std::u16string_view name);

  RTMWindow& owner_;
  const RTMEnvironment* const environment_;
  // Null for a name that has been tried in vain. Under the tree lock.
  std::map<std::u16string, platform::CursorHandle, std::less<>> cursors_;
};

}  // namespace pimora
