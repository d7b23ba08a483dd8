// The script's MessageSprite: a Sprite in which text appears one character after another.
//
// An output is laid out at once (message_layout.h), and every character becomes an invisible child
// with a start time. The sprite's clock then fades them in. Text that runs past the bottom of the
// image either scrolls up, a pixel for each tick, or in page mode is refused, and the script offers
// it again after clearing.
//
// Characters are not saved. The sprite logs what it was given, and a restored one outputs that
// again.
#pragma once

#include <optional>
#include <string>

#include "host/graphics/message/message_layout.h"
#include "host/graphics/sprite/sprite.h"

namespace pimora {

class RTMMessageSprite final : public RTMSprite {
  ZAM_CLASS(RTMMessageSprite, RTMSprite);

  static constexpr std::u16string_view kTypeName = u"MessageSprite";

  ~RTMMessageSprite() override;

  // ---- Setting up.

  // Text goes into `area`, or else across the whole width. Fails when there is no room for the
  // image.
  ZAMError CreateMessageArea(Size size, std::optional<Rect> area, bool page_mode);
  // These two fail when the skin has no such style. The second leaves the base style alone, and
  // without a name goes back to it.
  ZAMError AttachMessageStyle(RTMResourceManager& skin, std::u16string_view name);
  ZAMError SetFontStyle(std::optional<std::u16string_view> name);
  void SetMessageEffect(const MessageEffect& effect) { effect_ = effect; }
  // For style, speed and pen. Its list of characters is this sprite's to change.
  MessageLayout& Layout() { return layout_; }

  // ---- Output.

  // Completes the previous output first. Returns how much of the text found room; see
  // control_codes.h for its mark-up.
  size_t ParseControlCode(std::u16string_view text);
  void FlushMessageText();
  void ClearMessageText();
  bool IsMessagePending() const { return first_pending_ < layout_.characters.size(); }

  // ---- As a sprite.

  ZAMError Release() override;
  void DeleteImage() override;
  void DetachAllSprites() override;
  void DeleteAllSprites() override;
  void SetSpriteFontFace(std::u16string_view face) override;
  void AdvanceTime(uint32_t milliseconds) override;

  // ---- As a script value (message_sprite_script.cpp).

  std::u16string_view GetTypeName() const override { return kTypeName; }
  RTMObject* CastByTypeName(std::u16string_view type_name) override;
  // The copy has the picture, but no message.
  ValuePtr Duplicate() override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  RTMObject* GetSavedMember(int32_t index) override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

 private:
  // Null before AttachMessageStyle(), and when the manager has ended.
  EFormResourceManager* Skin() const;
  // By how many rows the character reaches below the image; 0 or less when it does not.
  int64_t OverhangOf(const EMsgImageSprite& character) const;
  void ScrollUp(int32_t distance);
  void DeleteCharacters();
  ZAMError RestoreMessage();

  RTMReference skin_source_;
  std::u16string style_name_;
  MessageLayout layout_;
  MessageEffect effect_;
  std::u16string log_;  // Every text since the last clearing.

  int32_t current_time_ = 0;  // Since the last output.
  size_t first_pending_ = 0;  // The characters before it have appeared completely.
  int32_t scroll_offset_ = 0;
};

}  // namespace pimora
