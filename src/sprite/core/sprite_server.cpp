// A server's children, modes and buffers. The painting is in sprite_server_composition.cpp.
#include "sprite/core/sprite_server.h"

#include <algorithm>
#include <utility>

#include "engine/render3d/render_context.h"

namespace pimora {

ESpriteServer::ESpriteServer()
    : render_function_flags_(kRenderSmoothEdges | kRenderFilterTextures) {}

ESpriteServer::~ESpriteServer() { ESpriteServer::DeleteAllSprites(); }

// Children

ESprite* ESpriteServer::GetSpriteAt(int32_t index) const {
  return index >= 0 && index < GetSpriteCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

int32_t ESpriteServer::FindSpriteIndex(const ESprite* sprite) const {
  if (sprite == nullptr || sprite->parent_ != this) return -1;
  const auto peers =
      std::ranges::lower_bound(children_, sprite->priority_, {}, &ESprite::priority_);
  return static_cast<int32_t>(std::find(peers, children_.end(), sprite) - children_.begin());
}

// A newcomer goes in front of whichever equal this very bisection meets first. Scenes have been
// arranged by the resulting order, so a library search is no substitute.
size_t ESpriteServer::InsertionIndex(int32_t priority) const {
  size_t low = 0;
  size_t end = children_.size();
  while (low < end) {
    const size_t middle = (low + end - 1) / 2;
    if (children_[middle]->priority_ == priority) return middle;
    if (children_[middle]->priority_ < priority) {
      low = middle + 1;
    } else {
      end = middle;
    }
  }
  return low;
}

void ESpriteServer::AddSprite(int32_t priority, ESprite* sprite) {
  if (sprite == nullptr) return;
  for (const ESprite* ancestor = this; ancestor != nullptr; ancestor = ancestor->parent_) {
    if (ancestor == sprite) return;
  }
  if (sprite->parent_ == this) return SetSpritePriority(sprite, priority);
  if (!CanNest(*sprite)) return;
  if (sprite->parent_ != nullptr) sprite->parent_->RemoveSprite(sprite).Ignore();

  children_.insert(children_.begin() + static_cast<ptrdiff_t>(InsertionIndex(priority)), sprite);
  sprite->parent_ = this;
  sprite->priority_ = priority;
  // Asking first lets a sprite in 3D find its place under this server's projection.
  sprite->IsVisible();
  InvalidateSpriteRect(*sprite, nullptr);
}

bool ESpriteServer::CanNest(const ESprite& sprite) const {
  int32_t room = kDeepestNesting;
  for (const ESprite* ancestor = this; ancestor != nullptr; ancestor = ancestor->parent_) --room;

  // The tree below may be as deep as any script made it, so the walk keeps a stack of its own.
  struct Level {
    const ESprite* sprite;
    int32_t depth;
  };
  std::vector<Level> pending = {{&sprite, 1}};
  while (!pending.empty()) {
    const Level next = pending.back();
    pending.pop_back();
    if (next.depth > room) return false;
    const auto* const server = CastTo<ESpriteServer>(next.sprite);
    if (server == nullptr) continue;
    for (const ESprite* child : server->children_) pending.push_back({child, next.depth + 1});
  }
  return true;
}

void ESpriteServer::ForgetChild(ESprite& child) {
  children_.erase(children_.begin() + FindSpriteIndex(&child));
  child.parent_ = nullptr;
  draw_order_.clear();
}

ZAMError ESpriteServer::RemoveSprite(ESprite* sprite) {
  if (sprite == nullptr || sprite->parent_ != this) return zamErrGeneral;
  InvalidateSpriteRect(*sprite, nullptr);
  ForgetChild(*sprite);
  return zamErrSuccess;
}

std::unique_ptr<ESprite> ESpriteServer::ReleaseSprite(ESprite* sprite) {
  RemoveSprite(sprite).Ignore();
  const auto entry = std::ranges::find(adopted_, sprite, &std::unique_ptr<ESprite>::get);
  if (entry == adopted_.end()) return nullptr;
  std::unique_ptr<ESprite> released = std::move(*entry);
  adopted_.erase(entry);
  return released;
}

ZAMError ESpriteServer::DeleteSprite(ESprite* sprite) {
  RETURN_IF_ERROR(RemoveSprite(sprite));
  ReleaseSprite(sprite).reset();
  return zamErrSuccess;
}

void ESpriteServer::DetachAllSprites() {
  for (ESprite* child : children_) child->parent_ = nullptr;
  children_.clear();
  draw_order_.clear();
}

void ESpriteServer::DeleteAllSprites() {
  DetachAllSprites();
  DeleteAdoptedSprites();
}

void ESpriteServer::DeleteAdoptedSprites() {
  while (!adopted_.empty()) {
    const std::unique_ptr<ESprite> sprite = std::move(adopted_.back());
    adopted_.pop_back();
    if (sprite != nullptr && sprite->parent_ != nullptr) {
      sprite->parent_->RemoveSprite(sprite.get()).Ignore();
    }
  }
}

// The child passes no more siblings than it must, so it stops short of those with the new priority.
void ESpriteServer::SetSpritePriority(ESprite* child, int32_t priority) {
  const int32_t index = FindSpriteIndex(child);
  if (index < 0) return;

  const auto from = children_.begin() + index;
  auto to = from;
  for (; to != children_.begin() && to[-1]->priority_ > priority; --to) std::swap(to[0], to[-1]);
  for (; to + 1 != children_.end() && to[1]->priority_ < priority; ++to) std::swap(to[0], to[1]);
  child->priority_ = priority;
  if (to != from) InvalidateSpriteRect(*child, nullptr);
}

void ESpriteServer::AdvanceTime(uint32_t milliseconds) {
  // By index, because a child may add or remove siblings.
  for (int32_t index = 0; index < GetSpriteCount(); ++index) {
    GetSpriteAt(index)->AdvanceTime(milliseconds);
  }
}

// Modes

bool ESpriteServer::IsDynamicMode() const {
  const ESpriteDrawParam& draw = GetDrawParam();
  return GetImage() == nullptr ||
         (dynamic_mode_ && draw.transparency == 0 && draw.matrix == nullptr);
}

bool ESpriteServer::EnableDynamicMode(bool enable) {
  InvalidateRect(nullptr);
  const bool previous = std::exchange(dynamic_mode_, enable);
  InvalidateRect(nullptr);
  return previous;
}

void ESpriteServer::SetBackColor(Pixel color, bool fill) {
  back_color_ = color;
  fill_background_ = fill;
}

std::optional<SpriteCamera> ESpriteServer::Get3DViewCamera() const {
  return camera_enabled_ ? camera_ : ESprite::Get3DViewCamera();
}

void ESpriteServer::Set3DViewCamera(const SpriteCamera& camera) {
  camera_ = camera;
  Enable3DViewCamera(true);
}

void ESpriteServer::Enable3DViewCamera(bool enable) {
  camera_enabled_ = enable;
  InvalidateRect(nullptr);
  FollowCamera();
}

// Sprites in 3D have just moved without knowing it. A dynamic server's bounds must take in their
// new places, and a server further down that inherits the camera must compose its image again.
void ESpriteServer::FollowCamera() {
  for (ESprite* child : children_) {
    if (child->IsPlaced3D()) child->InvalidateInParent();
    auto* const server = CastTo<ESpriteServer>(child);
    if (server == nullptr || server->camera_enabled_) continue;
    if (std::ranges::any_of(server->children_, &ESprite::IsPlaced3D)) {
      server->InvalidateRect(nullptr);
    }
    server->FollowCamera();
  }
}

// Buffers

PIXImageBuffer* ESpriteServer::CreateImage(uint32_t format, int32_t width, int32_t height,
                                           int32_t bits_per_pixel, uint32_t creation_flags) {
  screen_position_ = {static_cast<float>(width) / 2, static_cast<float>(height) / 2,
                      static_cast<float>(std::min(width, height))};
  PIXImageBuffer* const image =
      EImageSprite::CreateImage(format, width, height, bits_per_pixel, creation_flags);
  if (image != nullptr && image->IsDoubleWidth()) {
    if (const auto half = GetSecondHalfImageView(*image))
      second_image_.CreateImageReference(&*half);
  }
  return image;
}

void ESpriteServer::DeleteImage() {
  render_context_.reset();
  EImageSprite::DeleteImage();
}

void ESpriteServer::OnImageChanged() {
  // A reference is to the second half of the image that has just gone.
  if (second_image_.GetOwnership() == Ownership::kReference) second_image_.DeleteImage();
  const PIXImageBuffer* const depth = z_buffer_.GetImage();
  if (depth != nullptr && depth->Dimensions() != Size{GetWidth(), GetHeight()}) CreateZBuffer();
}

void ESpriteServer::CreateZBuffer() {
  if (GetImage() != nullptr) z_buffer_.CreateImage(kImageZBuffer, GetWidth(), GetHeight(), 32);
}

void ESpriteServer::DeleteZBuffer() { z_buffer_.DeleteImage(); }

ZAMError ESpriteServer::CreateStereoBuffer(const ESpriteStereoView& view) {
  const PIXImageBuffer* const image = GetImage();
  if (image == nullptr) return zamErrGeneral;
  PIXImageBuffer* const second =
      second_image_.CreateImage(image->format, image->width, image->height, image->bits_per_pixel);
  if (second == nullptr) return zamErrGeneral;
  FlipImageBuffer(*second);
  stereo_ = true;
  stereo_view_ = view;
  return zamErrSuccess;
}

void ESpriteServer::DeleteStereoBuffer() {
  stereo_ = false;
  second_image_.DeleteImage();
}

}  // namespace pimora
