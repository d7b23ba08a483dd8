// State, IDs, focus and capture. The routing of input is in sprite_interface_input.cpp.
#include "sprite/core/sprite_interface.h"

#include <utility>
#include <vector>

#include "base/xml/description.h"
#include "sprite/core/draw_geometry.h"
#include "sprite/window/window_sprite.h"

namespace pimora {
namespace {

constexpr int32_t kControlPriorityStep = 16;

bool ReadSwitch(const EDescription& element, std::u16string_view name, bool default_value) {
  return element.GetAttrString(name, default_value ? u"true" : u"false") == u"true";
}

bool CanHoldFocus(const ESpriteInterface* sprite) {
  return sprite != nullptr && sprite->IsEnabled() && sprite->IsVisible();
}

}  // namespace

// The tree

ESpriteInterface* ESpriteInterface::GetParentInterface() const {
  return GetParent() != nullptr ? GetParent()->AsInterface() : nullptr;
}

ESpriteInterface* ESpriteInterface::InterfaceAt(int32_t index) const {
  ESprite* const child = GetSpriteAt(index);
  return child != nullptr ? child->AsInterface() : nullptr;
}

EWindowSpriteInterface* ESpriteInterface::FindWindowSprite() {
  for (ESprite* sprite = this; sprite != nullptr; sprite = sprite->GetParent()) {
    if (EWindowSpriteInterface* window = CastToEWindowSpriteInterface(sprite)) return window;
  }
  return nullptr;
}

ZAMError ESpriteInterface::ToWindowPoint(Point& point) const {
  for (const ESpriteInterface* sprite = this; sprite != nullptr;) {
    point = TransformDrawPoint(sprite->GetDrawParam(), point);
    sprite = sprite->GetParentInterface();
    if (CastTo<EWindowSpriteInterface>(sprite) != nullptr) return zamErrSuccess;
  }
  return zamErrGeneral;
}

std::weak_ptr<ESpriteInterface> ESpriteInterface::Watch() {
  if (self_ == nullptr) self_.reset(this, [](ESpriteInterface*) {});
  return self_;
}

// State

void ESpriteInterface::Enable(bool enable) {
  if (enabled_ && !enable) SetFocus(nullptr);
  enabled_ = enable;
}

void ESpriteInterface::DeleteImage() {
  ESpriteServer::DeleteImage();
  resource_link_.reset();
}

ZAMError ESpriteInterface::ReadBehaviour(const EDescription& description) {
  for (int index = 0; index < description.GetElementCount(); ++index) {
    const EDescription& element = *description.GetElementAt(index);
    if (element.HasTag(u"basic_flag")) {
      flags_ &= ~(kSpriteHitTransparent | kSpriteModalFirst | kSpriteModalEnd);
      if (ReadSwitch(element, u"hit_transparency", false)) flags_ |= kSpriteHitTransparent;
      if (ReadSwitch(element, u"modal_first", false)) flags_ |= kSpriteModalFirst;
      if (ReadSwitch(element, u"modal_end", false)) flags_ |= kSpriteModalEnd;
    } else if (element.HasTag(u"input")) {
      key_input_ = ReadSwitch(element, u"key", key_input_);
      wheel_input_ = ReadSwitch(element, u"wheel", wheel_input_);
    }
  }
  return zamErrSuccess;
}

// Children and their IDs

void ESpriteInterface::AddSprite(int32_t priority, ESprite* sprite) {
  const bool is_new = sprite != nullptr && sprite->GetParent() != this;
  ESpriteServer::AddSprite(priority, sprite);
  if (!is_new || sprite->GetParent() != this) return;

  ESpriteInterface* const child = sprite->AsInterface();
  if (child != nullptr && !child->sprite_id_.IsEmpty()) {
    id_table_.emplace(std::u16string_view(child->sprite_id_), child);
  }
}

ZAMError ESpriteInterface::RemoveSprite(ESprite* sprite) {
  if (sprite == nullptr) return zamErrGeneral;
  if (sprite == focus_) DropFocus();
  if (sprite == hover_) DropHover(0, {});
  if (sprite == capture_) ReleaseCapture(capture_);
  return ESpriteServer::RemoveSprite(sprite);
}

void ESpriteInterface::DetachAllSprites() {
  DropFocus();
  DropHover(0, {});
  if (capture_ != nullptr) ReleaseCapture(nullptr);
  capture_ = nullptr;
  id_table_.clear();
  ESpriteServer::DetachAllSprites();
}

void ESpriteInterface::ForgetChild(ESprite& child) {
  if (focus_ == &child) focus_ = nullptr;
  if (hover_ == &child) hover_ = nullptr;
  if (capture_ == &child) capture_ = nullptr;
  std::erase_if(id_table_, [&child](const auto& entry) { return entry.second == &child; });
  ESpriteServer::ForgetChild(child);
}

ESpriteInterface* ESpriteInterface::AddControl(std::u16string_view id,
                                               std::unique_ptr<ESpriteInterface> control) {
  if (control == nullptr) return nullptr;
  control->SetSpriteID(id);
  ESpriteInterface* const child = AdoptSprite(next_control_priority_, std::move(control));
  next_control_priority_ =
      SaturateCoordinate(int64_t{next_control_priority_} + kControlPriorityStep);
  flags_ |= child->flags_ & kSpriteTabStop;
  return child;
}

// Each sprite's own table before those below it, and the children in their order. Scripts can nest
// sprites to any depth, so the search keeps a stack of its own.
ESpriteInterface* ESpriteInterface::FindSpriteByID(std::u16string_view id, bool recursive) const {
  std::vector<const ESpriteInterface*> pending = {this};
  while (!pending.empty()) {
    const ESpriteInterface& next = *pending.back();
    pending.pop_back();
    const auto entry = next.id_table_.lower_bound(id);
    if (entry != next.id_table_.end() && entry->first == id) return entry->second;
    if (!recursive) break;
    for (int32_t index = next.GetSpriteCount() - 1; index >= 0; --index) {
      if (const ESpriteInterface* child = next.InterfaceAt(index)) pending.push_back(child);
    }
  }
  return nullptr;
}

ZAMError ESpriteInterface::GetSpriteTextByID(std::u16string_view id, EWideString& text) const {
  const ESpriteInterface* const sprite = FindSpriteByID(id, /*recursive=*/true);
  if (sprite != nullptr) text = sprite->GetSpriteText();
  return SuccessIf(sprite != nullptr);
}

ZAMError ESpriteInterface::SetSpriteTextByID(std::u16string_view id, std::u16string_view text) {
  ESpriteInterface* const sprite = FindSpriteByID(id, /*recursive=*/true);
  if (sprite != nullptr) sprite->SetSpriteText(text);
  return SuccessIf(sprite != nullptr);
}

ZAMError ESpriteInterface::SetSpriteFontFaceByID(std::u16string_view id, std::u16string_view face) {
  ESpriteInterface* const sprite = FindSpriteByID(id, /*recursive=*/true);
  if (sprite != nullptr) sprite->SetSpriteFontFace(face);
  return SuccessIf(sprite != nullptr);
}

// Upwards

ZAMError ESpriteInterface::NotifyCommand(ESpriteInterface* sender, int32_t notification,
                                         int32_t parameter) {
  ESpriteInterface* const parent = GetParentInterface();
  return parent != nullptr ? parent->NotifyCommand(sender, notification, parameter) : zamErrSuccess;
}

ZAMError ESpriteInterface::SetCursorByName(std::u16string_view name) {
  ESpriteInterface* const parent = GetParentInterface();
  return parent != nullptr ? parent->SetCursorByName(name) : zamErrGeneral;
}

ZAMError ESpriteInterface::PlaySoundByName(std::u16string_view name, int32_t mode) {
  ESpriteInterface* const parent = GetParentInterface();
  return parent != nullptr ? parent->PlaySoundByName(name, mode) : zamErrGeneral;
}

// Focus

void ESpriteInterface::DropFocus() {
  if (focus_ != nullptr) focus_->OnKillFocus();
  focus_ = nullptr;
}

void ESpriteInterface::SetFocus(ESpriteInterface* child) {
  ESpriteInterface* wanted = child != nullptr && child->GetParent() == this ? child : nullptr;
  for (ESpriteInterface* level = this; level != nullptr; level = level->GetParentInterface()) {
    if (level->focus_ != wanted) {
      level->DropFocus();
      level->focus_ = wanted;
      if (wanted != nullptr) wanted->OnSetFocus();
    }
    if (child != nullptr) wanted = level;
  }
}

void ESpriteInterface::KillFocus(ESpriteInterface* sprite) {
  (sprite != nullptr ? sprite : this)->SetFocus(nullptr);
}

bool ESpriteInterface::MoveFocus(bool forward) {
  if (ESpriteInterface* const inner = focus_; CanHoldFocus(inner)) {
    if (inner->MoveFocus(forward)) return true;
    if (inner->HasFlags(kSpriteModalFirst | kSpriteModalEnd)) return true;
  }

  const int32_t count = GetSpriteCount();
  const int32_t before_first = forward ? -1 : count;
  int32_t index = focus_ != nullptr ? FindSpriteIndex(focus_) : before_first;
  bool wrapped = false;
  for (int32_t step = 0; step < count; ++step) {
    index += forward ? 1 : -1;
    if (index < 0 || index >= count) {
      index = forward ? 0 : count - 1;
      wrapped = true;
    }
    ESpriteInterface* const candidate = InterfaceAt(index);
    if (!CanHoldFocus(candidate) || !candidate->HasFlags(kSpriteTabStop)) continue;

    SetFocus(candidate);
    if (candidate->focus_ == nullptr) candidate->MoveFocus(forward);
    return !wrapped;
  }
  return false;
}

void ESpriteInterface::OnSetFocus() {
  if (focus_ != nullptr) focus_->OnSetFocus();
}

void ESpriteInterface::OnKillFocus() {
  if (focus_ != nullptr) focus_->OnKillFocus();
}

ESpriteInterface* ESpriteInterface::GetGroupNeighbour(const ESpriteInterface* child,
                                                      bool forward) const {
  const int32_t start = FindSpriteIndex(child);
  if (start < 0 || (!forward && child->HasFlags(kSpriteGroupStart))) return nullptr;

  const int32_t step = forward ? 1 : -1;
  for (int32_t index = start + step; GetSpriteAt(index) != nullptr; index += step) {
    ESpriteInterface* const neighbour = InterfaceAt(index);
    if (neighbour == nullptr) continue;
    return forward && neighbour->HasFlags(kSpriteGroupStart) ? nullptr : neighbour;
  }
  return nullptr;
}

// Capture

void ESpriteInterface::SetCapture(ESpriteInterface* sprite) {
  ESpriteInterface::OnCaptureCancelled();
  // The levels above go first: cancelling their old chain may well reach down to this one.
  if (ESpriteInterface* parent = GetParentInterface()) parent->SetCapture(this);
  if (sprite != nullptr && sprite->GetParent() == this) capture_ = sprite;
}

void ESpriteInterface::ReleaseCapture(ESpriteInterface* sprite) {
  if (sprite != nullptr && sprite != capture_) return;
  if (ESpriteInterface* parent = GetParentInterface()) {
    parent->ReleaseCapture(nullptr);
  } else {
    ESpriteInterface::OnCaptureCancelled();
  }
}

void ESpriteInterface::OnCaptureCancelled() {
  if (ESpriteInterface* child = std::exchange(capture_, nullptr)) child->OnCaptureCancelled();
}

}  // namespace pimora
