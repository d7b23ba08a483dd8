/*
 * Keeps the look of a message's text as an XML tree and turns it into fonts and drawing
 * parameters. The edits change an attribute or element of the working style and then call
 * ApplyStyle(), which rebuilds what is derived. The base style is a separate copy, consulted for
 * the normal face, colours and sizes; replacing it does not by itself alter the working style.
 */
#include "host/graphics/message/message_style.h"

#include <string>

#include "sprite/forms/form_resource_manager.h"

namespace pimora {
namespace {

constexpr std::u16string_view kFont = u"font";
constexpr std::u16string_view kText = u"text";
constexpr std::u16string_view kShadow = u"shadow";
constexpr std::u16string_view kArrange = u"arrange";

// The default of 16 covers a missing style, a missing element and a missing attribute alike.
int32_t ReadSize(const EDescription* style, std::u16string_view tag, std::u16string_view name) {
  const EDescription* const element = style != nullptr ? style->GetElement(tag) : nullptr;
  return element != nullptr ? element->GetAttrInteger(name, MessageStyle::kDefaultSize)
                            : MessageStyle::kDefaultSize;
}

// As in 0FF8000H.
std::u16string ColorText(Pixel color) {
  // Digits come out lowest first, so each goes in front of the last: 0x12 gives 2H, then 12H, and
  // finally 012H. The loop runs at least once, which makes black 00H.
  std::u16string text = u"H";
  do {
    text.insert(0, 1, u"0123456789ABCDEF"[color % 16]);
    color /= 16;
  } while (color != 0);
  return u"0" + text;
}

}  // namespace

void MessageStyle::SetBase(const EDescription* style) {
  base_.reset();
  if (style != nullptr) base_.emplace(*style);
}

void MessageStyle::SetWorking(const EDescription& style) {
  working_ = style;
  working_.SetTagName({});
  ApplyStyle();
}

void MessageStyle::ApplyStyle() {
  EFormResourceManager::ReadTextStyle(param_, working_);
  vertical_ = param_.alignment == TextAlignment::kVertical;

  EFontObject font(param_.font);
  main_font_ = font.CreateFont();
  // Ruby is two fifths of the main size, rounded towards zero: 20 gives 8, and 16 gives 6. The
  // font object is shared, so the main font must be created before this line.
  font.SetFontSize(static_cast<int32_t>(int64_t{param_.font.height} * 2 / 5));
  ruby_font_ = font.CreateFont();
  fake_bold_ = param_.font.weight > kFontWeightNormal && main_font_ && !main_font_->IsBoldFace();
}

void MessageStyle::SetBold(bool bold) {
  working_.FindOrCreateElement(kFont)->SetAttrString(u"bold", bold ? u"true" : u"false");
  ApplyStyle();
}

void MessageStyle::SetItalic(bool italic) {
  working_.FindOrCreateElement(kFont)->SetAttrString(u"italic", italic ? u"true" : u"false");
  ApplyStyle();
}

void MessageStyle::SetFace(std::u16string_view face) {
  const EDescription* const base_font = base_ ? base_->GetElement(kFont) : nullptr;
  // This copy must live until the end of the method, because face may become a view of it.
  const EWideString base_face = base_font ? base_font->GetAttrString(u"face") : EWideString();
  if (face.empty()) face = base_face;
  working_.FindOrCreateElement(kFont)->SetAttrString(u"face", face);
  ApplyStyle();
}

void MessageStyle::SetBaseFace(std::u16string_view face) {
  if (base_) base_->FindOrCreateElement(kFont)->SetAttrString(u"face", face);
  SetFace(face);
}

void MessageStyle::SetTextColor(Pixel text, std::optional<Pixel> shadow) {
  working_.FindOrCreateElement(kText)->SetAttrString(u"color", ColorText(text));
  if (shadow) working_.FindOrCreateElement(kShadow)->SetAttrString(u"color", ColorText(*shadow));
  ApplyStyle();
}

void MessageStyle::RestoreColors() {
  for (const std::u16string_view tag : {kText, kShadow}) {
    if (!base_) break;
    // The whole element is replaced, so a shadow gets back its transparency as well as its colour.
    // An element that the base lacks is removed. Without a base nothing is restored.
    if (const EDescription* element = base_->GetElement(tag)) {
      *working_.FindOrCreateElement(tag) = *element;
    } else if (const int index = working_.FindElement(0, tag); index >= 0) {
      working_.DeleteElementAt(index);
    }
  }
  ApplyStyle();
}

void MessageStyle::SetShadowTransparency(int32_t transparency) {
  working_.FindOrCreateElement(kShadow)->SetAttrInteger(u"transparency", transparency);
  ApplyStyle();
}

void MessageStyle::SetFontSize(int32_t size) {
  working_.FindOrCreateElement(kFont)->SetAttrInteger(u"size", size);
  ApplyStyle();
}

void MessageStyle::SetLineHeight(int32_t height) {
  working_.FindOrCreateElement(kArrange)->SetAttrInteger(u"line_height", height);
  ApplyStyle();
}

int32_t MessageStyle::FontSize() const { return ReadSize(&working_, kFont, u"size"); }

int32_t MessageStyle::BaseFontSize() const {
  return ReadSize(base_ ? &*base_ : nullptr, kFont, u"size");
}

int32_t MessageStyle::BaseLineHeight() const {
  return ReadSize(base_ ? &*base_ : nullptr, kArrange, u"line_height");
}

}  // namespace pimora
