// A sprite server that takes part in user interaction; every control is one.
//
// Input travels down the tree: pointer messages to the capturing child, else to the topmost child
// under the pointer, and keys to the focused child. Notifications and requests for cursors and
// sounds travel up. Focus and capture are chains, each level pointing at one of its children.
// Handlers get their point in the parent's coordinates and answer whether they used the message.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/text/wide_string.h"
#include "engine/window/window_message.h"
#include "sprite/core/sprite_server.h"

namespace pimora {

class EDescription;
class EFormResourceManager;
class EWindow;
class EWindowSpriteInterface;

// Behaviour flags.
constexpr uint32_t kSpriteTabStop = 0x01;
constexpr uint32_t kSpriteGroupStart = 0x02;
constexpr uint32_t kSpriteTakesTimer = 0x04;  // Gets kFrameTimerId, and passes it on.
constexpr uint32_t kSpriteHitTransparent = 0x08;
constexpr uint32_t kSpriteModalFirst = 0x10;
constexpr uint32_t kSpriteModalEnd = 0x20;  // With both, the focus stays inside the sprite.

class ESpriteInterface : public ESpriteServer {
  ZAM_CLASS(ESpriteInterface, ESpriteServer);

  ESpriteInterface* AsInterface() final { return this; }
  ESpriteInterface* GetParentInterface() const;
  // This sprite or the nearest ancestor that is the root of a window.
  EWindowSpriteInterface* FindWindowSprite();
  // From this sprite's coordinates to those of the window's image. Fails outside a window.
  virtual ZAMError ToWindowPoint(Point& point) const;

  // A pointer to this sprite that expires with it.
  std::weak_ptr<ESpriteInterface> Watch();

  // State.

  uint32_t GetFlags() const { return flags_; }
  bool HasFlags(uint32_t flags) const { return (flags_ & flags) == flags; }
  virtual uint32_t SetFlags(uint32_t flags) { return flags_ = flags; }

  virtual void Enable(bool enable);
  virtual bool IsEnabled() const { return enabled_; }
  // Hiding gives up the presses below, as GiveUpPress() does.
  void SetVisible(bool visible) override;
  bool AcceptsKeyInput() const { return key_input_; }
  void SetKeyInput(bool accept) { key_input_ = accept; }
  void SetWheelInput(bool accept) { wheel_input_ = accept; }

  // The manager that built this container, while it lives. Forgotten when the image is deleted.
  EFormResourceManager* GetResourceLink() const { return resource_link_.lock().get(); }
  void SetResourceLink(std::weak_ptr<EFormResourceManager> link) {
    resource_link_ = std::move(link);
  }
  void DeleteImage() override;

  // What controls have in common.

  virtual EWideString GetSpriteText() const { return {}; }
  virtual void SetSpriteText(std::u16string_view /*text*/) {}
  virtual void SetSpriteFontFace(std::u16string_view /*face*/) {}

  virtual int32_t GetVertScrollPos() const { return 0; }
  virtual void SetVertScrollPos(int32_t /*position*/) {}
  virtual int32_t GetVertScrollRange() const { return 0; }
  virtual void SetVertScrollRange(int32_t /*range*/) {}
  virtual int32_t GetHorzScrollPos() const { return 0; }
  virtual void SetHorzScrollPos(int32_t /*position*/) {}
  virtual int32_t GetHorzScrollRange() const { return 0; }
  virtual void SetHorzScrollRange(int32_t /*range*/) {}

  // Each child element of `description` is one command.
  virtual ZAMError SendCommand(const EDescription& description) {
    return ReadBehaviour(description);
  }
  // The commands that every sprite knows: <basic_flag> and <input>.
  ZAMError ReadBehaviour(const EDescription& description);

  // Children and their IDs. A child is found by the ID it had when it was added, and of namesakes
  // the first one added.

  const EWideString& GetSpriteID() const { return sprite_id_; }
  void SetSpriteID(std::u16string_view id) { sprite_id_ = id; }
  ESpriteInterface* FindSpriteByID(std::u16string_view id, bool recursive) const;

  void AddSprite(int32_t priority, ESprite* sprite) override;
  ZAMError RemoveSprite(ESprite* sprite) override;
  void DetachAllSprites() override;

  // Adopts a control below those that were added before it.
  ESpriteInterface* AddControl(std::u16string_view id, std::unique_ptr<ESpriteInterface> control);
  void SetNextControlPriority(int32_t priority) { next_control_priority_ = priority; }

  // These search the whole subtree, and fail when the ID is not that of a suitable sprite.
  ZAMError GetSpriteTextByID(std::u16string_view id, EWideString& text) const;
  ZAMError SetSpriteTextByID(std::u16string_view id, std::u16string_view text);
  ZAMError SetSpriteFontFaceByID(std::u16string_view id, std::u16string_view face);
  ZAMError IsButtonCheckedByID(std::u16string_view id, bool& checked) const;
  ZAMError CheckButtonByID(std::u16string_view id, bool check);

  // Downwards. `keys` holds platform::PointerFlag bits.

  virtual bool IsHitSprite(Point point) const;
  // The topmost child at a point of this sprite's own coordinates, below `after` if there is one.
  virtual ESpriteInterface* GetSpriteAtPoint(Point local, const ESprite* after,
                                             bool enabled_only) const;

  virtual bool OnMouseMove(uint32_t keys, Point point);
  virtual void OnMouseLeave(uint32_t keys, Point point);
  virtual bool OnSetCursor(Point point);
  virtual bool OnMouseWheel(uint32_t keys, int32_t delta, Point point);
  virtual bool OnLButtonDown(uint32_t keys, Point point);
  virtual bool OnLButtonUp(uint32_t keys, Point point);
  virtual bool OnLButtonDblClk(uint32_t keys, Point point);
  virtual bool OnRButtonDown(uint32_t keys, Point point);
  virtual bool OnRButtonUp(uint32_t keys, Point point);
  virtual bool OnRButtonDblClk(uint32_t keys, Point point);
  virtual bool OnTimer(int32_t timer_id);
  // Gets every message that has no handler of its own, not only keys. `window` may be null.
  virtual bool OnKeyMessage(EWindow* window, const WindowMessage& message);

  // Upwards. The last two fail when no ancestor knows the name.

  virtual ZAMError NotifyCommand(ESpriteInterface* sender, int32_t notification, int32_t parameter);
  virtual ZAMError SetCursorByName(std::u16string_view name);
  virtual ZAMError PlaySoundByName(std::u16string_view name, int32_t mode);

  // Focus.

  ESpriteInterface* GetFocus() const { return focus_; }
  // Leads the focus from the root down to a child, or with `this` down to this sprite itself. Null
  // clears it on this level and above.
  void SetFocus(ESpriteInterface* child);
  // Clears the focus from `sprite` (null: this one) upwards.
  void KillFocus(ESpriteInterface* sprite = nullptr);
  // To the next tab stop. False when there is none, or the search had to start over.
  bool MoveFocus(bool forward);
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  // The next or previous child in the same group as `child`.
  ESpriteInterface* GetGroupNeighbour(const ESpriteInterface* child, bool forward) const;

  // Capture. A control takes the pointer with SetCapture(this) and frees it with
  // ReleaseCapture(nullptr), which sends OnCaptureCancelled() down the chain.

  ESpriteInterface* GetCapture() const { return capture_; }
  ESpriteInterface* GetHover() const { return hover_; }
  virtual void SetCapture(ESpriteInterface* sprite);
  // With a sprite, only if that is the capturing child.
  virtual void ReleaseCapture(ESpriteInterface* sprite);
  virtual void OnCaptureCancelled();

  // What cannot be seen can be neither pointed at nor pressed: the pointer leaves this sprite's
  // subtree and the focus chain below ends any press it holds, reporting no click for it. The
  // focus itself stays, for when the sprite shows again.
  virtual void GiveUpPress();

 protected:
  void ForgetChild(ESprite& child) override;

 private:
  using ButtonHandler = bool (ESpriteInterface::*)(uint32_t, Point);

  ESpriteInterface* InterfaceAt(int32_t index) const;
  ESpriteInterface* PointerTarget(Point local, bool enabled_only) const;
  bool RouteButton(ButtonHandler handler, uint32_t keys, Point point);
  bool RoutePress(ButtonHandler handler, uint32_t keys, Point point);
  void DropFocus();
  void DropHover(uint32_t keys, Point local);

  EWideString sprite_id_;
  uint32_t flags_ = kSpriteGroupStart | kSpriteTakesTimer;
  bool enabled_ = true;
  bool key_input_ = true;
  bool wheel_input_ = true;
  ESpriteInterface* focus_ = nullptr;
  ESpriteInterface* hover_ = nullptr;
  ESpriteInterface* capture_ = nullptr;
  // Equal IDs are in the order in which they were added.
  std::multimap<std::u16string, ESpriteInterface*, std::less<>> id_table_;
  int32_t next_control_priority_ = 0;
  std::weak_ptr<EFormResourceManager> resource_link_;
  std::shared_ptr<ESpriteInterface> self_;  // Owns nothing; made by the first Watch().
};

inline ESpriteInterface* CastToESpriteInterface(ZAMObject* object) {
  return CastTo<ESpriteInterface>(object);
}

}  // namespace pimora
