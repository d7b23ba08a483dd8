// An edit field with a list below it, from which its text can be picked. Every part but the field
// is optional.
//
// The control's size includes the list, shown or not. Its parent hears only of the combo itself,
// with the notifications of an edit field. The scroll bar is not bound to the list.
#pragma once

#include "sprite/controls/styles.h"
#include "sprite/core/sprite_interface.h"

namespace pimora {

class EButtonSprite;
class EListViewSprite;
class EScrollBarSprite;
class EStaticFrameSprite;
class ETextEditSprite;

class EComboListSprite : public ESpriteInterface {
  ZAM_CLASS(EComboListSprite, ESpriteInterface);

  EComboListSprite();

  ZAMError Create(const ComboListStyleParam& style);

  // Null when the style has none.
  EListViewSprite* GetList() const { return list_; }
  bool IsListVisible() const { return list_shown_; }
  void SetListVisible(bool shown);

  EWideString GetSpriteText() const override;
  void SetSpriteText(std::u16string_view text) override;
  void SetSpriteFontFace(std::u16string_view face) override;
  ZAMError NotifyCommand(ESpriteInterface* sender, int32_t notification,
                         int32_t parameter) override;
  bool OnLButtonDown(uint32_t keys, Point point) override;
  void OnKillFocus() override;

 private:
  template <class Part>
  Part* AddPart(int32_t priority, Point position);
  void DeleteParts();
  // False, with `part` null again, when the part cannot be made.
  template <class Part, class... Arguments>
  bool CreatePart(Part*& part, int32_t priority, Point position, const Arguments&... arguments);
  bool CreateListParts(const ComboListStyleParam& style, int32_t top);
  void FoldList();

  ComboType type_ = ComboType::kListAlwaysShown;
  bool list_shown_ = false;
  // Adopted children.
  ETextEditSprite* edit_ = nullptr;
  EButtonSprite* drop_button_ = nullptr;
  EStaticFrameSprite* list_frame_ = nullptr;
  EListViewSprite* list_ = nullptr;
  EScrollBarSprite* list_scroll_ = nullptr;
};

}  // namespace pimora
