/*
 * Plays a message over time. ParseControlCode has the layout make the characters and puts them
 * into the sprite tree invisible, AdvanceTime brings them in at their start times, and
 * FlushMessageText finishes them at once. The layout owns the characters and places them as if
 * nothing had scrolled; scroll_offset_ turns those places into present ones. Characters before
 * first_pending_ are finished, so whatever changes the list has to keep that index right.
 */
#include "host/graphics/message/message_sprite.h"

#include <algorithm>
#include <span>

#include "host/graphics/message/control_codes.h"
#include "host/graphics/resource/resource_manager.h"
#include "sprite/core/tree_lock.h"

namespace pimora {

RTMMessageSprite::~RTMMessageSprite() {
  const ScopedTreeLock lock;
  LeaveTree();
  DeleteCharacters();
}

// Setting up

ZAMError RTMMessageSprite::CreateMessageArea(Size size, std::optional<Rect> area, bool page_mode) {
  ClearMessageText();
  if (!CreateRecordedImage({static_cast<int32_t>(kImageRgba), size.width, size.height})) {
    return zamErrGeneral;
  }
  Rect bounds = area.value_or(Rect::At({}, size));
  // Only a page with an area of its own keeps its bottom; otherwise the text may run down to
  // kEndlessBottom.
  if (!area || !page_mode) bounds.bottom = MessageLayout::kEndlessBottom;
  layout_.SetArea(bounds);
  layout_.page_mode = page_mode;
  layout_.style.ApplyStyle();
  layout_.RewindPen();
  return zamErrSuccess;
}

EFormResourceManager* RTMMessageSprite::Skin() const {
  return CastTo<RTMResourceManager>(skin_source_.Referent());
}

ZAMError RTMMessageSprite::AttachMessageStyle(RTMResourceManager& skin, std::u16string_view name) {
  style_name_ = name;
  skin_source_.SetTarget(&skin);
  layout_.style.SetBase(skin.FindStyle(style_name_));
  return SetFontStyle(std::nullopt);
}

ZAMError RTMMessageSprite::SetFontStyle(std::optional<std::u16string_view> name) {
  const EDescription* const style =
      Skin() ? Skin()->FindStyle(name.value_or(style_name_)) : nullptr;
  if (style == nullptr) return zamErrGeneral;
  layout_.style.SetWorking(*style);
  return zamErrSuccess;
}

// The skin's own style changes too, so that the face outlasts a return to that style.
void RTMMessageSprite::SetSpriteFontFace(std::u16string_view face) {
  if (EDescription* style = Skin() ? Skin()->FindEditableStyle(style_name_) : nullptr) {
    style->FindOrCreateElement(u"font")->SetAttrString(u"face", face);
  }
  layout_.style.SetBaseFace(face);
}

// Output

size_t RTMMessageSprite::ParseControlCode(std::u16string_view text) {
  // Finishes earlier output, which leaves first_pending_ at the end of the list, so the loop below
  // touches just the new characters.
  FlushMessageText();
  layout_.time_cursor = 0;
  const size_t taken = OutputMarkedUpText(layout_, text, {Skin(), style_name_});

  for (const auto& character : std::span(layout_.characters).subspan(first_pending_)) {
    character->MoveUp(scroll_offset_);
    character->SetTransparency(kInvisible);
    AddSprite(0, character.get());
    character->SetVisible(true);
  }
  current_time_ = 0;
  log_ += text;
  return taken;
}

void RTMMessageSprite::AdvanceTime(uint32_t milliseconds) {
  current_time_ = SaturateCoordinate(int64_t{current_time_} + milliseconds);
  bool all_complete = true;
  bool must_scroll = false;
  for (size_t index = first_pending_; index < layout_.characters.size(); ++index) {
    EMsgImageSprite& character = *layout_.characters[index];
    const int64_t elapsed = int64_t{current_time_} - character.start_time;
    if (elapsed >= 0) character.Appear(elapsed, effect_, scroll_offset_);

    // max keeps a character with a negative fade_duration from counting as complete before its
    // start.
    if (elapsed < std::max(character.fade_duration, 0)) {
      all_complete = false;
    } else if (!layout_.page_mode && OverhangOf(character) > 0) {
      must_scroll = true;
    } else if (all_complete && !must_scroll) {
      // Moves only over an unbroken row of finished characters. One that hangs over the bottom
      // stays pending, so later calls go on scrolling for it, a pixel each.
      first_pending_ = index + 1;
    }
  }
  if (must_scroll) ScrollUp(1);
  RTMSprite::AdvanceTime(milliseconds);
}

void RTMMessageSprite::FlushMessageText() {
  int64_t overhang = 0;
  for (const auto& character : std::span(layout_.characters).subspan(first_pending_)) {
    character->Complete(scroll_offset_);
    character->SetVisible(true);
    overhang = std::max(overhang, OverhangOf(*character));
  }
  first_pending_ = layout_.characters.size();
  if (overhang > 0) ScrollUp(SaturateCoordinate(overhang));
}

int64_t RTMMessageSprite::OverhangOf(const EMsgImageSprite& character) const {
  const int32_t height = GetImage() != nullptr ? GetHeight() : MessageLayout::kEndlessBottom;
  // With a height of 200, a bottom of 199 gives 0 and one of 200 gives 1.
  return int64_t{character.GetRectangle().bottom} - height + 1;
}

void RTMMessageSprite::ScrollUp(int32_t distance) {
  auto& characters = layout_.characters;
  for (const auto& character : characters) character->MoveUp(distance);
  // Appear works from the unscrolled place, so the offset must follow each move or characters
  // still appearing would jump back.
  scroll_offset_ = SaturateCoordinate(int64_t{scroll_offset_} + distance);

  // These are out of sight, so they leave the tree without a repaint.
  const auto is_gone = [](const auto& character) { return character->GetRectangle().bottom < 0; };
  // Counted before the erasing, while the indices still hold: with first_pending_ at 10 and 4 of
  // those gone, it becomes 6.
  first_pending_ -= static_cast<size_t>(
      std::ranges::count_if(std::span(characters).first(first_pending_), is_gone));
  std::erase_if(characters, is_gone);
}

// Clearing

void RTMMessageSprite::DeleteCharacters() {
  // The tree was given plain pointers to the characters, so they must come out of it before clear
  // destroys them.
  for (const auto& character : layout_.characters) RemoveSprite(character.get()).Ignore();
  layout_.characters.clear();
  first_pending_ = 0;
}

void RTMMessageSprite::ClearMessageText() {
  DeleteCharacters();
  layout_.RewindPen();
  scroll_offset_ = 0;
  log_.clear();
}

ZAMError RTMMessageSprite::Release() {
  const ScopedTreeLock lock;
  ClearMessageText();
  skin_source_.SetTarget(nullptr);
  return RTMSprite::Release();
}

void RTMMessageSprite::DeleteImage() {
  // The pen, the log and the scroll offset stay; ClearMessageText would reset them as well.
  DeleteCharacters();
  RTMSprite::DeleteImage();
}

void RTMMessageSprite::DetachAllSprites() {
  DeleteCharacters();
  RTMSprite::DetachAllSprites();
}

void RTMMessageSprite::DeleteAllSprites() {
  ClearMessageText();
  RTMSprite::DeleteAllSprites();
}

}  // namespace pimora
