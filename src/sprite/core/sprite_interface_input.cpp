// Hit testing, and the way of input down the tree.
#include "sprite/core/hit_test.h"
#include "sprite/core/sprite_interface.h"

namespace pimora {
namespace {

// The test is a range, so any message type whose value lies between kKeyDown and kSysKeyUp counts
// as a key. OnKeyMessage() uses it to apply the key input switches to keys alone.
bool IsKeyMessage(MessageType type) {
  return type >= MessageType::kKeyDown && type <= MessageType::kSysKeyUp;
}

}  // namespace

bool ESpriteInterface::IsHitSprite(Point point) const {
  const PIXImageBuffer* const image = GetImage();
  if (image == nullptr || HasFlags(kSpriteHitTransparent)) return false;
  const Point local = ParentToLocal(point);
  // This comes before the pixel is read, and it also bounds the children: the part of a child that
  // reaches beyond this image cannot be hit.
  if (!image->Bounds().Contains(local)) return false;
  // Where the image's own pixel is not solid, a visible child at that point still makes the sprite
  // a hit. The two functions recurse through each other down the tree.
  return IsSolidPixel(*image, local) ||
         GetSpriteAtPoint(local, nullptr, /*enabled_only=*/false) != nullptr;
}

ESpriteInterface* ESpriteInterface::GetSpriteAtPoint(Point local, const ESprite* after,
                                                     bool enabled_only) const {
  // FindSpriteIndex() gives -1 for null and for a sprite that is not a child, so the search then
  // starts at 0, the topmost. With `after` at index 2 it starts at 3.
  for (int32_t index = FindSpriteIndex(after) + 1; index < GetSpriteCount(); ++index) {
    ESpriteInterface* const child = InterfaceAt(index);
    // With `enabled_only` a disabled child lets the point through to its siblings below; without
    // it, that child is found and covers them.
    if (child == nullptr || !child->IsVisible() || (enabled_only && !child->IsEnabled())) continue;
    if (child->IsHitSprite(local)) return child;
  }
  return nullptr;
}

ESpriteInterface* ESpriteInterface::PointerTarget(Point local, bool enabled_only) const {
  if (!IsEnabled()) return nullptr;
  // The capturing child is taken without a hit test and without regard to `enabled_only`, so a
  // caller that needs an enabled target must check that itself.
  return capture_ != nullptr ? capture_ : GetSpriteAtPoint(local, nullptr, enabled_only);
}

void ESpriteInterface::DropHover(uint32_t keys, Point local) {
  // `local` is in this sprite's coordinates, which are the parent coordinates the child expects.
  // The child's OnMouseLeave() drops its own hover in turn, which clears the chain below.
  if (hover_ != nullptr) hover_->OnMouseLeave(keys, local);
  hover_ = nullptr;
}

bool ESpriteInterface::OnMouseMove(uint32_t keys, Point point) {
  if (!IsEnabled()) return false;
  const Point local = ParentToLocal(point);
  ESpriteInterface* const target = PointerTarget(local, /*enabled_only=*/false);
  // The old child hears of the leave before the new one gets its first move. Over no child the
  // target is null, and the hover simply ends.
  if (target != hover_) DropHover(keys, local);
  hover_ = target;
  return target != nullptr && target->OnMouseMove(keys, local);
}

void ESpriteInterface::OnMouseLeave(uint32_t keys, Point point) {
  DropHover(keys, ParentToLocal(point));
}

bool ESpriteInterface::OnSetCursor(Point point) {
  const Point local = ParentToLocal(point);
  ESpriteInterface* const target = PointerTarget(local, /*enabled_only=*/true);
  return target != nullptr && target->OnSetCursor(local);
}

bool ESpriteInterface::OnMouseWheel(uint32_t keys, int32_t delta, Point point) {
  if (!wheel_input_) return false;
  const Point local = ParentToLocal(point);
  ESpriteInterface* const target = PointerTarget(local, /*enabled_only=*/false);
  // A disabled child on top stops the wheel instead of letting it scroll what lies beneath. The
  // child's switch is read here, so it holds for overriding handlers too.
  return target != nullptr && target->IsEnabled() && target->wheel_input_ &&
         target->OnMouseWheel(keys, delta, local);
}

bool ESpriteInterface::RouteButton(ButtonHandler handler, uint32_t keys, Point point) {
  const Point local = ParentToLocal(point);
  ESpriteInterface* const target = PointerTarget(local, /*enabled_only=*/true);
  // The call through the member pointer is virtual, so the target's own override runs.
  return target != nullptr && (target->*handler)(keys, local);
}

// A press anywhere but on the focused child takes the focus away from it.
bool ESpriteInterface::RoutePress(ButtonHandler handler, uint32_t keys, Point point) {
  if (!IsEnabled()) return false;
  const Point local = ParentToLocal(point);
  ESpriteInterface* const target = PointerTarget(local, /*enabled_only=*/true);
  const bool handled = target != nullptr && (target->*handler)(keys, local);
  // The focus is compared only after the handler has run, since the handler may have moved it. If
  // A has the focus and B is pressed, the focus stays with B if B took it, and is cleared if A
  // still has it.
  if (focus_ != nullptr && focus_ != target) SetFocus(nullptr);
  return handled;
}

bool ESpriteInterface::OnLButtonDown(uint32_t keys, Point point) {
  return RoutePress(&ESpriteInterface::OnLButtonDown, keys, point);
}

bool ESpriteInterface::OnLButtonUp(uint32_t keys, Point point) {
  return RouteButton(&ESpriteInterface::OnLButtonUp, keys, point);
}

bool ESpriteInterface::OnLButtonDblClk(uint32_t keys, Point point) {
  return RouteButton(&ESpriteInterface::OnLButtonDblClk, keys, point);
}

bool ESpriteInterface::OnRButtonDown(uint32_t keys, Point point) {
  return RoutePress(&ESpriteInterface::OnRButtonDown, keys, point);
}

bool ESpriteInterface::OnRButtonUp(uint32_t keys, Point point) {
  return RouteButton(&ESpriteInterface::OnRButtonUp, keys, point);
}

bool ESpriteInterface::OnRButtonDblClk(uint32_t keys, Point point) {
  return RouteButton(&ESpriteInterface::OnRButtonDblClk, keys, point);
}

bool ESpriteInterface::OnTimer(int32_t timer_id) {
  // A sprite without the flag cuts off its whole subtree from the frame timer.
  if (timer_id != kFrameTimerId || !HasFlags(kSpriteTakesTimer)) return false;
  // The count is read again on each pass, because a child's handler may change the list.
  for (int32_t index = 0; index < GetSpriteCount(); ++index) {
    ESpriteInterface* const child = InterfaceAt(index);
    if (child != nullptr && child->HasFlags(kSpriteTakesTimer)) child->OnTimer(timer_id);
  }
  return false;
}

void ESpriteInterface::SetVisible(bool visible) {
  // Read before the base call changes the flag, so that hiding a sprite already hidden does
  // nothing more.
  const bool hides = HasVisibleFlag() && !visible;
  ESpriteServer::SetVisible(visible);
  if (!hides) return;
  ESpriteInterface* const parent = GetParentInterface();
  // The parent's pointer must go as well, or the parent would go on treating this sprite as the
  // one under the pointer.
  if (parent != nullptr && parent->hover_ == this) parent->DropHover(0, {});
  GiveUpPress();
}

void ESpriteInterface::GiveUpPress() {
  DropHover(0, {});
  if (focus_ != nullptr) focus_->GiveUpPress();
}

// A focus that cannot be seen keeps its place but hears nothing, as a disabled one: a page that is
// hidden must not let Space push the button that had the focus on it. A sprite can also vanish
// without being hidden (made transparent, or moved behind the eye), so the press that such a focus
// holds ends here, where it is first refused.
bool ESpriteInterface::OnKeyMessage(EWindow* window, const WindowMessage& message) {
  if (focus_ == nullptr || !focus_->IsEnabled()) return false;
  if (!focus_->IsVisible()) {
    focus_->GiveUpPress();
    return false;
  }
  if (IsKeyMessage(message.type) && !(key_input_ && focus_->key_input_)) return false;
  return focus_->OnKeyMessage(window, message);
}

}  // namespace pimora
