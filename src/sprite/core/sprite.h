// A node of a sprite tree: it knows its parent, its place in the drawing order and whether it is
// visible, and draws itself on request.
//
// Nothing is drawn when a sprite changes. It reports the area concerned to its parent, the report
// travels up to the window, and the next frame repaints what was reported. Rectangles are inclusive
// and, unless said otherwise, in the parent's coordinates. A new sprite is detached and invisible.
//
// Sprites have no locks of their own: a tree that a window shows is used under tree_lock.h.
#pragma once

#include <cstdint>
#include <optional>

#include "base/math/vector.h"
#include "base/object.h"
#include "image/geometry.h"

namespace pimora {

class ESpriteInterface;
class ESpriteServer;
class OXN_RENDER_CONTEXT;

// How one eye sees a tree. A sprite at depth `zFocus` is in the same place for both.
struct ESpriteStereoView {
  double zFocus = 0;
  double xParallax = 0;
  double zOffset = 0;
  int32_t eye = 0;  // 0 draws into a server's own image, 1 into its second image.

  ESpriteStereoView FirstEye() const { return {zFocus, xParallax, zOffset, 0}; }
  ESpriteStereoView SecondEye() const { return {zFocus, -xParallax, zOffset, 1}; }
};

// Looks at the sprites that are placed in 3D.
struct SpriteCamera {
  E3DVector position = {};
  E3DVector target = {0, 0, 1024};
  double roll = 0;  // Radians.
};

class ESprite : public ZAMObject {
  ZAM_CLASS(ESprite, ZAMObject);

  ESprite() = default;
  ESprite(const ESprite&) = delete;
  ESprite& operator=(const ESprite&) = delete;
  // Leaves its parent without a repaint. Remove a sprite first if it is to vanish from the screen.
  ~ESprite() override;

  ESpriteServer* GetParent() const { return parent_; }
  // Null unless this sprite takes input. Quicker than a cast by name.
  virtual ESpriteInterface* AsInterface() { return nullptr; }

  // Among siblings the smaller priority is on top.
  int32_t GetPriority() const { return priority_; }
  void SetPriority(int32_t priority);

  // Whether anything would be drawn; subclasses have more reasons to say no than the flag.
  virtual bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool HasVisibleFlag() const { return visible_; }

  virtual Rect GetRectangle() const = 0;
  virtual Rect GetViewRectangle(const ESpriteStereoView&) const { return GetRectangle(); }
  // An area in which nothing below this sprite shows.
  virtual std::optional<Rect> GetOpaqueRectangle() const { return std::nullopt; }
  // From this sprite's coordinates to the parent's, erring on the large side.
  virtual Rect TransformRect(const Rect& rect, const ESpriteStereoView* /*view*/) const {
    return rect;
  }

  virtual void Draw(OXN_RENDER_CONTEXT& target) = 0;
  virtual void DrawWithView(OXN_RENDER_CONTEXT& target, const ESpriteStereoView&) { Draw(target); }

  // Asks for a repaint of `rect`, in this sprite's own coordinates; null is all of the sprite.
  // False when that was needless.
  virtual bool InvalidateRect(const Rect* rect) { return InvalidateInParent(rect); }
  // The same for a child, with `rect` in the child's coordinates.
  virtual bool InvalidateSpriteRect(const ESprite& child, const Rect* rect);
  // Has the parent draw this sprite again. Unlike InvalidateRect(), it never makes a server compose
  // its own image anew, which would erase whatever was drawn into that.
  bool InvalidateInParent(const Rect* rect = nullptr);

  virtual void SetSpritePriority(ESprite* child, int32_t priority) { child->priority_ = priority; }
  virtual void AdvanceTime(uint32_t /*milliseconds*/) {}

  // Siblings in a row that are placed in 3D are drawn by depth rather than by priority.
  virtual bool IsPlaced3D() const { return false; }
  virtual float GetZOrder() const { return 0; }
  // The centre (x, y) and distance (z) of the projection, from the nearest server; may be null.
  virtual const E3DVector* GetScreenPosition() const;
  virtual std::optional<SpriteCamera> Get3DViewCamera() const;

 protected:
  // Runs `change`, and has both the old and the new area repainted.
  template <class Change>
  void ChangeAppearance(Change change) {
    InvalidateInParent();
    change();
    InvalidateInParent();
  }

 private:
  friend class ESpriteServer;

  int32_t priority_ = 0;
  ESpriteServer* parent_ = nullptr;
  bool visible_ = false;
};

}  // namespace pimora
