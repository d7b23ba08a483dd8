// From a page's element to a container with its background and its controls.
#include "image/holder/animation.h"
#include "sprite/controls/animation_sprite.h"
#include "sprite/controls/attributes.h"
#include "sprite/controls/pieces.h"
#include "sprite/forms/form_resource_manager.h"

namespace pimora {
namespace {

constexpr Size kDefaultPageSize = {128, 128};
constexpr int32_t kBackgroundPriority = INT32_MAX;

// No check keeps a form from including itself, directly or through another, so this limit is what
// ends the recursion of ReadObject().
constexpr int32_t kDeepestNesting = 16;
// The depth alone is no bound: a page that includes itself twice would make 2^16 copies.
constexpr int32_t kMostNestedObjects = 4096;

// An absent attribute leaves the bit as it is, so a control's own default survives. With `flags` 5
// and `flag` 4, no attribute gives 5, true gives 5 and false gives 1.
uint32_t ReadFlag(const EDescription& element, std::u16string_view name, uint32_t flags,
                  uint32_t flag) {
  return ReadBoolean(element, name).value_or((flags & flag) != 0) ? flags | flag : flags & ~flag;
}

ZAMError CreateBlankBackground(ESpriteInterface& container, Size size) {
  PIXImageBuffer* const image = CreateControlImage(container, Enclosing(size, {1, 1}));
  if (image == nullptr) return zamErrGeneral;
  FlipImageBuffer(*image);
  container.SetBackFill(true);
  return zamErrSuccess;
}

}  // namespace

ZAMError EFormResourceManager::BuildPageBackground(ESpriteInterface& container,
                                                   const EDescription& page) {
  container.SetSpriteID(page.GetAttrString(u"id"));
  RETURN_IF_ERROR(CreateBackground(container, page));

  SpriteParam param = container.GetParameter();
  param.ptDstPos = ReadPoint(page);
  param.ptRevCenter = {};
  param.rHorzUnit = 1;
  param.rVertUnit = 1;
  container.SetParameter(param);
  container.SetResourceLink(self_);
  return zamErrSuccess;
}

ZAMError EFormResourceManager::CreateBackground(ESpriteInterface& container,
                                                const EDescription& page) {
  const EWideString name = page.GetAttrString(u"bg");
  if (name.IsEmpty()) return CreateBlankBackground(container, ReadSize(page, kDefaultPageSize));

  const auto [animation, part] = ParseResourceReference(name);
  if (animation == nullptr) {
    ReportError(name + u"画像リソースが見つかりません。");
    return zamErrGeneral;
  }
  // The page is as large as the whole picture, even when it shows only a part of it.
  if (container.CopyImage(*animation->GetImage()) == nullptr) return zamErrGeneral;
  container.SetBackFill(false);

  auto background = std::make_unique<EAnimationSprite>();
  // Only a reference to the whole resource attaches the animation. With a RECT the sprite refers
  // to the picture that GetImage() gives.
  if (part) {
    const Rect rect = part->ToRect();
    background->CreateImageReference(animation->GetImage(), &rect);
  } else {
    background->AttachAnimation(*animation);
  }
  // It is copied and not blended, since it takes the place of the fill.
  SpriteParam param = background->GetParameter();
  param.nFlags = 0;
  background->SetParameter(param);
  background->SetSpriteID(u"ID_BG");
  container.AdoptSprite(kBackgroundPriority, std::move(background))->SetVisible(true);
  return zamErrSuccess;
}

ZAMError EFormResourceManager::BuildPageControls(ESpriteInterface& container,
                                                 const EDescription& page) {
  for (const EDescription* element : page.GetElements()) BuildControl(container, *element).Ignore();
  return zamErrSuccess;
}

ZAMError EFormResourceManager::BuildControl(ESpriteInterface& container,
                                            const EDescription& element) {
  Control control = CreateControl(container, element);
  if (control == nullptr) return zamErrGeneral;

  // The first result feeds the second call, so both attributes act on one set of flags and neither
  // undoes the other.
  const uint32_t flags = ReadFlag(element, u"group", control->GetFlags(), kSpriteGroupStart);
  control->SetFlags(ReadFlag(element, u"tab_stop", flags, kSpriteTabStop));
  control->SetPosition(ReadPoint(element));
  container.AddControl(element.GetAttrString(u"id"), std::move(control))->SetVisible(true);
  return zamErrSuccess;
}

EFormResourceManager::Control EFormResourceManager::CreateControl(ESpriteInterface& container,
                                                                  const EDescription& element) {
  using Reader = Control (EFormResourceManager::*)(ESpriteInterface&, const EDescription&);
  // These members are virtual, and a call through a member pointer still dispatches on the object,
  // so an override in a derived class is used. A new tag needs one row. Tags without a row,
  // comments included, go to ReadOtherElement().
  static constexpr std::pair<std::u16string_view, Reader> kReaders[] = {
      {u"image", &EFormResourceManager::ReadImage},
      {u"static_frame", &EFormResourceManager::ReadStaticFrame},
      {u"static_text", &EFormResourceManager::ReadStaticText},
      {u"progress_bar", &EFormResourceManager::ReadProgressBar},
      {u"button", &EFormResourceManager::ReadButton},
      {u"scroll_bar", &EFormResourceManager::ReadScrollBar},
      {u"edit_text", &EFormResourceManager::ReadEditText},
      {u"list_view", &EFormResourceManager::ReadListView},
      {u"combo_list", &EFormResourceManager::ReadComboList},
      {u"object", &EFormResourceManager::ReadObject},
  };
  Reader reader = &EFormResourceManager::ReadOtherElement;
  for (const auto& [tag, candidate] : kReaders) {
    if (element.GetTagName() == tag) reader = candidate;
  }

  Control control = (this->*reader)(container, element);
  const EDescription* const command = element.GetElement(u"command");
  // The command is sent before BuildControl() sets flags and position and adds the control to its
  // container. A command that fails does not cost the control.
  if (control != nullptr && command != nullptr) control->SendCommand(*command).Ignore();
  return control;
}

EFormResourceManager::Control EFormResourceManager::ReadObject(ESpriteInterface& /*container*/,
                                                               const EDescription& element) {
  const EWideString name = element.GetAttrString(u"style");
  const EDescription* const form = FindForm(name);
  if (form == nullptr) {
    ReportError(u"object : " + name + u" ページ識別子が見つかりません。");
    return nullptr;
  }
  // Depth 0 means an <object> outside others, so the count starts afresh for each outermost one
  // and covers its whole tree.
  if (nesting_depth_ == 0) nested_count_ = 0;
  // The outermost object is built at depth 0, so 16 levels fit and the seventeenth is refused. The
  // refusal removes that object alone. The pages around it are kept, because BuildPageControls()
  // ignores the failure.
  if (nesting_depth_ >= kDeepestNesting || nested_count_ >= kMostNestedObjects) {
    ReportError(u"object : ネスト回数が１６回を超えました。");
    return nullptr;
  }

  auto page = std::make_unique<ESpriteInterface>();
  ++nested_count_;
  ++nesting_depth_;
  const bool built =
      BuildPageBackground(*page, *form).Succeeded() && BuildPageControls(*page, *form).Succeeded();
  // Both outcomes pass through here. If a failed form left the depth raised, later objects would
  // be refused too early. The count is not lowered, as it bounds the total.
  --nesting_depth_;
  return built ? std::move(page) : nullptr;
}

}  // namespace pimora
