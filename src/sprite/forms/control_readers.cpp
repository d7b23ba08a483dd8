// From a control's element to the control: read its style, add what the element says, create it.
#include "image/holder/animation.h"
#include "sprite/controls/animation_sprite.h"
#include "sprite/controls/attributes.h"
#include "sprite/controls/combo_list.h"
#include "sprite/controls/edit/text_edit.h"
#include "sprite/controls/list_view.h"
#include "sprite/controls/pieces.h"
#include "sprite/controls/progress_bar.h"
#include "sprite/controls/scroll_bar.h"
#include "sprite/controls/static_frame.h"
#include "sprite/forms/form_resource_manager.h"
#include "sprite/forms/style_reader.h"

namespace pimora {
namespace {

using Control = std::unique_ptr<ESpriteInterface>;

constexpr Size kDefaultSize = {16, 16};

// Builds a control and runs its Create() with the given arguments. When that fails, the half-made
// control is destroyed and the result is null, so a reader can return it as it is or must test it
// before further calls.
template <class Sprite, class... Arguments>
std::unique_ptr<Sprite> Make(const Arguments&... arguments) {
  auto control = std::make_unique<Sprite>();
  return control->Create(arguments...).Succeeded() ? std::move(control) : nullptr;
}

// The bar "name_VSB" or "name_HSB" scrolls the control "name", if that came before it.
ESpriteInterface* FindScrollTarget(const ESpriteInterface& container, std::u16string_view bar_id,
                                   bool horizontal) {
  // The direction comes from the bar's style, not from its id: a vertical bar called "log_HSB"
  // finds no target, whereas "log_VSB" looks for "log" at any depth of the container.
  const std::u16string_view suffix = horizontal ? u"_HSB" : u"_VSB";
  if (!bar_id.ends_with(suffix)) return nullptr;
  bar_id.remove_suffix(suffix.size());
  return container.FindSpriteByID(bar_id, /*recursive=*/true);
}

}  // namespace

// Reports a missing style here, with the element's tag and the style's name, so the readers just
// return null. They must test the result before using it.
const EDescription* EFormResourceManager::FindStyleOf(const EDescription& control) {
  const EWideString name = control.GetAttrString(u"style");
  const EDescription* const style = FindStyle(name);
  if (style == nullptr) {
    ReportError(control.GetTagName() + u" : " + name + u" スタイルが見つかりません。");
  }
  return style;
}

Control EFormResourceManager::ReadImage(ESpriteInterface&, const EDescription& element) {
  const EWideString name = element.GetAttrString(u"rsrc");
  const auto [animation, part] = ParseResourceReference(name);
  if (animation == nullptr) {
    ReportError(u"image タグ : " + name);
    return nullptr;
  }

  auto sprite = std::make_unique<EAnimationSprite>();
  // A reference without a part shows the animation itself. One with a part takes the image of that
  // part, and when GetImageView() yields none, the element is reported and gives no control.
  if (!part) {
    sprite->AttachAnimation(*animation);
  } else if (const ImageRef view = GetImageView(name)) {
    sprite->CopyImage(*view);
    sprite->SetBackFill(false);
  } else {
    ReportError(u"image タグ : " + name + u" 矩形が画像サイズを超えています。");
    return nullptr;
  }
  return sprite;
}

Control EFormResourceManager::ReadStaticFrame(ESpriteInterface&, const EDescription& element) {
  const EDescription* const look = FindStyleOf(element);
  FramePieces pieces;
  // The null test has to come first, since the right side dereferences `look`. The other readers
  // that join the two tests depend on the same order.
  if (look == nullptr || StyleReader(*this).ReadFrameStyle(pieces, *look).Failed()) return nullptr;
  return Make<EStaticFrameSprite>(pieces, ReadSize(element, kDefaultSize));
}

Control EFormResourceManager::ReadStaticText(ESpriteInterface&, const EDescription& element) {
  const EDescription* const look = FindStyleOf(element);
  if (look == nullptr) return nullptr;

  const Size size = ReadSize(element, kDefaultSize);
  TextStyleParam style;
  ReadTextStyle(style, *look);
  // The text and its area belong to the element, so they are set after the style has been read.
  // The area starts at the control's own origin and fills its size.
  style.text = element.GetAttrString(u"text");
  style.area = Rect::At({}, size);
  return Make<EStaticTextSprite>(style, size);
}

Control EFormResourceManager::ReadProgressBar(ESpriteInterface&, const EDescription& element) {
  const EDescription* const look = FindStyleOf(element);
  ProgressBarStyleParam style;
  if (look == nullptr || StyleReader(*this).ReadProgressBarStyle(style, *look).Failed())
    return nullptr;

  // `width` is the length in either direction.
  const Axis axis{style.horizontal};
  // Thickness comes from the frame's pieces, and a height given in the element is ignored. With a
  // width of 200 and pieces 12 thick, a horizontal bar is 200 by 12 and a vertical one 12 by 200.
  style.size =
      axis.MakeSize(ReadSize(element, kDefaultSize).width, axis.Across(SizeOf(style.frame.way)));
  return Make<EProgressBarSprite>(style);
}

Control EFormResourceManager::ReadButton(ESpriteInterface&, const EDescription& element) {
  const EDescription* const look = FindStyleOf(element);
  if (look == nullptr) return nullptr;

  ButtonStyleParam style;
  StyleReader(*this).ReadButtonStyle(style, *look);
  // Only check and radio buttons take their size from the element. For other types the size stays
  // as reading the style left it.
  if (style.type == ButtonType::kCheck || style.type == ButtonType::kRadio) {
    style.size = ReadSize(element, kDefaultSize);
  }
  // Each of the button's text styles gets the same text, so the caption does not change with the
  // style in use.
  for (TextStyleParam& view : style.text_styles) view.text = element.GetAttrString(u"text");

  std::unique_ptr<EButtonSprite> button = Make<EButtonSprite>(style);
  // Unlike a reader that ends with Make(), this one still has sounds to set, so a failed creation
  // must be caught first.
  if (button == nullptr) return nullptr;
  button->SetFocusSound(element.GetAttrString(u"focus_se"));
  button->SetPushedSound(element.GetAttrString(u"pushed_se"));
  return button;
}

Control EFormResourceManager::ReadScrollBar(ESpriteInterface& container,
                                            const EDescription& element) {
  const EDescription* const look = FindStyleOf(element);
  ScrollBarStyleParam style;
  if (look == nullptr || StyleReader(*this).ReadScrollBarStyle(style, *look).Failed())
    return nullptr;
  // Here too `width` means the length along the bar, even for a vertical one. Without it the bar
  // keeps the length its style gave.
  style.SetLength(element.GetAttrInteger(u"width", Axis{style.horizontal}.Along(style.size)));

  std::unique_ptr<EScrollBarSprite> bar = Make<EScrollBarSprite>(style);
  if (bar == nullptr) return nullptr;
  // The lookup sees only what the container already holds, so the control to be scrolled has to be
  // added before its bar. With no match the target is set to null, and the bar is created all the
  // same.
  bar->SetTarget(FindScrollTarget(container, element.GetAttrString(u"id"), style.horizontal));
  return bar;
}

Control EFormResourceManager::ReadEditText(ESpriteInterface&, const EDescription& element) {
  const EDescription* const look = FindStyleOf(element);
  EditTextStyleParam style;
  if (look == nullptr || StyleReader(*this).ReadEditTextStyle(style, *look).Failed())
    return nullptr;
  // Falls back on the size from the style, where other readers use kDefaultSize, so the style must
  // be read before this.
  style.size = ReadSize(element, style.size);

  std::unique_ptr<ETextEditSprite> edit = Make<ETextEditSprite>(style);
  // The text is no part of the style parameters and goes in once the control has been created.
  // After a failure null is passed on.
  if (edit != nullptr) edit->SetText(element.GetAttrString(u"text"));
  return edit;
}

Control EFormResourceManager::ReadListView(ESpriteInterface&, const EDescription& element) {
  const EDescription* const look = FindStyleOf(element);
  ListViewStyleParam style;
  if (look == nullptr || StyleReader(*this).ReadListViewStyle(style, *look).Failed())
    return nullptr;
  // Set after the style is read and before Make(), because the size reaches the control only
  // through the style that Create() receives.
  style.size = ReadSize(element, kDefaultSize);
  return Make<EListViewSprite>(style);
}

Control EFormResourceManager::ReadComboList(ESpriteInterface&, const EDescription& element) {
  const EDescription* const look = FindStyleOf(element);
  ComboListStyleParam style;
  if (look == nullptr || StyleReader(*this).ReadComboListStyle(style, *look).Failed())
    return nullptr;
  style.size = ReadSize(element, kDefaultSize);
  return Make<EComboListSprite>(style);
}

// Gives no control and reports no error, so an element that ends up here is passed over silently.
Control EFormResourceManager::ReadOtherElement(ESpriteInterface&, const EDescription&) {
  return nullptr;
}

}  // namespace pimora
