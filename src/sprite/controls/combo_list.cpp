/*
 * Builds a combo from child sprites, namely an edit, a drop button and a list with its frame and
 * scroll bar, and makes them act as one control. The children report to NotifyCommand(), which
 * toggles the list, copies a clicked line into the edit, and passes on the edit's text changes and
 * the combo's own notifications. The sprite owns its children and the member pointers merely refer
 * to them, so a pointer is cleared when its child is deleted. Create() may be called again, since
 * it deletes the old parts first.
 */
#include "sprite/controls/combo_list.h"

#include "sprite/controls/edit/text_edit.h"
#include "sprite/controls/list_view.h"
#include "sprite/controls/pieces.h"
#include "sprite/controls/scroll_bar.h"
#include "sprite/controls/static_frame.h"

namespace pimora {
namespace {

using enum ComboListStyleParam::Part;

constexpr int32_t kPartPriority = 0;
constexpr int32_t kFramePriority = 1;

}  // namespace

EComboListSprite::EComboListSprite() { ESpriteInterface::SetFlags(GetFlags() | kSpriteTabStop); }

template <class Part>
Part* EComboListSprite::AddPart(int32_t priority, Point position) {
  // The sprite takes ownership, and the pointer returned is good until the child is deleted.
  Part* const part = AdoptSprite(priority, std::make_unique<Part>());
  part->SetPosition(position);
  return part;
}

void EComboListSprite::DeleteParts() {
  DeleteAllSprites();
  edit_ = nullptr;
  drop_button_ = nullptr;
  list_frame_ = nullptr;
  list_ = nullptr;
  list_scroll_ = nullptr;
}

ZAMError EComboListSprite::Create(const ComboListStyleParam& style) {
  DeleteParts();
  // The edit is the one part that a combo cannot do without.
  if (!style.Has(kEditText) || CreateControlImage(*this, style.size) == nullptr)
    return zamErrGeneral;
  type_ = style.type;

  const Size button =
      style.Has(kDropButton) ? SizeOf(style.drop_button.images[kViewNormal]) : Size{};
  EditTextStyleParam edit = style.edit;
  // The button's normal image sets the split: in a combo 200 wide, a button of 20 leaves the edit
  // 180, and the button stands at x = 180.
  edit.size.width = style.size.width - button.width;
  // The frame's image, where there is one, decides the height over the style's own size.
  if (edit.frame.way) edit.size.height = edit.frame.way->height;
  edit_ = AddPart<ETextEditSprite>(kPartPriority, {});
  RETURN_IF_ERROR(edit_->Create(edit));
  edit_->SetVisible(true);

  if (style.Has(kDropButton)) {
    drop_button_ = AddPart<EButtonSprite>(kPartPriority, {edit.size.width, 0});
    if (drop_button_->Create(style.drop_button).Failed()) return zamErrGeneral;
    drop_button_->SetVisible(true);
  }

  // A list part that cannot be made ends the building, but the combo stands with the parts it
  // has; they stay hidden and the edit enabled.
  const int32_t list_top = std::min(edit.size.height, button.height);
  if (list_top < style.size.height && !CreateListParts(style, list_top)) return zamErrSuccess;
  SetListVisible(type_ == ComboType::kListAlwaysShown);
  // The text then comes from the list and not from typing. OnLButtonDown() opens the list when
  // this disabled edit is clicked.
  if (type_ == ComboType::kDropDownList) edit_->Enable(false);
  return zamErrSuccess;
}

template <class Part, class... Arguments>
bool EComboListSprite::CreatePart(Part*& part, int32_t priority, Point position,
                                  const Arguments&... arguments) {
  // `part` refers to the member itself. After a failure the child is deleted and the member is
  // null again, so the null tests elsewhere hold.
  part = AddPart<Part>(priority, position);
  if (part->Create(arguments...).Succeeded()) return true;
  DeleteSprite(part).Ignore();
  part = nullptr;
  return false;
}

bool EComboListSprite::CreateListParts(const ComboListStyleParam& style, int32_t top) {
  const ImageRef& up_image = style.list_scroll.up_button.images[kViewNormal];
  // The scroll bar is as wide as its up button and takes that width from the list. With 200 across
  // and a bar of 16, the list is 184 wide and the bar stands at x = 184.
  const int32_t bar_width = style.Has(kListScroll) ? SizeOf(up_image).width : 0;
  const Size size = {style.size.width - bar_width, style.size.height - top};

  if (style.Has(kListView)) {
    ListViewStyleParam list = style.list_view;
    list.size = size;
    if (!CreatePart(list_, kPartPriority, {0, top}, list)) return false;
  }
  if (style.Has(kListFrame) &&
      !CreatePart(list_frame_, kFramePriority, {0, top}, style.list_frame, size)) {
    return false;
  }
  if (style.Has(kListScroll)) {
    ScrollBarStyleParam bar = style.list_scroll;
    bar.SetLength(size.height);
    if (!CreatePart(list_scroll_, kPartPriority, {size.width, top}, bar)) return false;
  }
  return true;
}

void EComboListSprite::SetListVisible(bool shown) {
  list_shown_ = shown;
  // Any of these may be null, when the style lacks the part or it could not be made.
  for (ESprite* part : std::initializer_list<ESprite*>{list_frame_, list_, list_scroll_}) {
    if (part != nullptr) part->SetVisible(shown);
  }
}

// A list that is always shown stays open, so callers need not test the type.
void EComboListSprite::FoldList() {
  if (type_ != ComboType::kListAlwaysShown) SetListVisible(false);
}

EWideString EComboListSprite::GetSpriteText() const {
  return edit_ != nullptr ? edit_->GetSpriteText() : EWideString();
}

void EComboListSprite::SetSpriteText(std::u16string_view text) {
  if (edit_ != nullptr) edit_->SetSpriteText(text);
}

void EComboListSprite::SetSpriteFontFace(std::u16string_view face) {
  if (edit_ != nullptr) edit_->SetSpriteFontFace(face);
  if (list_ != nullptr) list_->SetSpriteFontFace(face);
}

ZAMError EComboListSprite::NotifyCommand(ESpriteInterface* sender, int32_t notification,
                                         int32_t parameter) {
  // Comes first because a missing part is null too, and a null sender would match it below.
  if (sender == nullptr) return zamErrSuccess;
  if (sender == this || (sender == edit_ && notification == ETextEditSprite::kTextChanged)) {
    // Goes to the base class by name, since calling this override with the combo as sender would
    // recurse without end. The edit's change is reported as coming from the combo.
    return ESpriteInterface::NotifyCommand(this, notification, parameter);
  }
  if (sender == drop_button_) {
    SetListVisible(!list_shown_);
  } else if (sender == list_ && notification == EListViewSprite::kLineClicked) {
    // The parameter is the line that was clicked, and the text of its first column goes into the
    // edit.
    SetSpriteText(list_->GetItemText(parameter, 0));
    FoldList();
  }
  return zamErrSuccess;
}

bool EComboListSprite::OnLButtonDown(uint32_t keys, Point point) {
  // Disabled parts are included, or the disabled edit of a drop-down list would not be found.
  const ESpriteInterface* const part =
      GetSpriteAtPoint(ParentToLocal(point), nullptr, /*enabled_only=*/false);
  if (part != nullptr && part == edit_) {
    if (!edit_->IsEnabled()) {
      SetListVisible(true);
      return true;
    }
    // Clicking an edit that can be typed in closes the list, and the click then goes on to the
    // base class as usual.
    FoldList();
  }
  return ESpriteInterface::OnLButtonDown(keys, point);
}

void EComboListSprite::OnKillFocus() {
  ESpriteInterface::OnKillFocus();
  FoldList();
  // Sent with the combo as sender, which NotifyCommand() passes straight on.
  NotifyCommand(this, ETextEditSprite::kFocusLost, 0).Ignore();
}

}  // namespace pimora
