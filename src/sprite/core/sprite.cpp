#include "sprite/core/sprite.h"

#include "sprite/core/sprite_server.h"

namespace pimora {

ESprite::~ESprite() {
  if (parent_ != nullptr) parent_->ForgetChild(*this);
}

void ESprite::SetPriority(int32_t priority) {
  if (parent_ != nullptr) {
    parent_->SetSpritePriority(this, priority);
  } else {
    priority_ = priority;
  }
}

void ESprite::SetVisible(bool visible) {
  if (visible == visible_) return;
  if (parent_ != nullptr) parent_->InvalidateSpriteRect(*this, nullptr);
  visible_ = visible;
  if (parent_ != nullptr) parent_->InvalidateSpriteRect(*this, nullptr);
}

bool ESprite::InvalidateInParent(const Rect* rect) {
  return parent_ != nullptr && IsVisible() && parent_->InvalidateSpriteRect(*this, rect);
}

bool ESprite::InvalidateSpriteRect(const ESprite& child, const Rect* rect) {
  const Rect area = rect != nullptr ? child.TransformRect(*rect, nullptr) : child.GetRectangle();
  return InvalidateRect(&area);
}

const E3DVector* ESprite::GetScreenPosition() const {
  return parent_ != nullptr ? parent_->GetScreenPosition() : nullptr;
}

std::optional<SpriteCamera> ESprite::Get3DViewCamera() const {
  return parent_ != nullptr ? parent_->Get3DViewCamera() : std::nullopt;
}

}  // namespace pimora
