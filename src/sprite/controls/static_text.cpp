/*
 * Renders a styled text into an image and shows a part of it as high as the visible size. Text,
 * font and style changes go through Render(), which lays out and draws anew and scrolls back to
 * the top. Before there is an image, font and style changes only alter style_, which Create() then
 * replaces, while SetText() reports an error.
 */
#include "sprite/controls/static_text.h"

#include "image/raster/draw_context.h"
#include "sprite/controls/attributes.h"
#include "sprite/controls/pieces.h"
#include "sprite/text/font_image.h"

namespace pimora {
namespace {

void AmendFont(LogFont& font, const EDescription& element) {
  font.height = element.GetAttrInteger(u"size", font.height);
  // The attribute may be a list of faces. Without it the current face goes through the same
  // lookup.
  font.SetFace(ResolveFontFace(element.GetAttrString(u"face", font.face)));
  if (const std::optional<bool> bold = ReadBoolean(element, u"bold")) {
    font.weight = *bold ? kFontWeightBold : kFontWeightNormal;
  }
  font.italic = ReadBoolean(element, u"italic").value_or(font.italic);
}

// Whatever the command does not mention stays.
void AmendStyle(TextStyleParam& style, const EDescription& command) {
  const EDescription& arrange = ChildOrEmpty(command, u"arrange");
  style.alignment = ParseAlignment(arrange.GetAttrString(u"align")).value_or(style.alignment);
  style.line_height = arrange.GetAttrInteger(u"line_height", style.line_height);
  style.indent = arrange.GetAttrInteger(u"indent", style.indent);

  AmendFont(style.font, ChildOrEmpty(command, u"font"));

  const EDescription& text = ChildOrEmpty(command, u"text");
  style.text_color = ReadUnsigned(text, u"color", style.text_color);
  style.text_transparency = ReadUnsigned(text, u"transparency", style.text_transparency);

  const EDescription& shadow = ChildOrEmpty(command, u"shadow");
  style.shadow_offset = ReadPoint(shadow, style.shadow_offset);
  style.shadow_color = ReadUnsigned(shadow, u"color", style.shadow_color);
  style.shadow_transparency = ReadUnsigned(shadow, u"transparency", style.shadow_transparency);
}

}  // namespace

ZAMError EStaticTextSprite::Create(const TextStyleParam& style, Size visible) {
  style_ = style;
  visible_ = visible;
  return Render();
}

ZAMError EStaticTextSprite::Render() {
  ERealFontImage layout;
  const Size extent = LayoutTextStyle(layout, style_);
  // The image takes in the visible size as well as the text, so the scroll range below does not go
  // negative: a text 200 high in a window of 80 scrolls from 0 to 120, a short one not at all.
  ImageRef image = visible_.IsEmpty() ? nullptr : CreateControlImage(Enclosing(extent, visible_));
  if (!image) return u"画像バッファの作成に失敗しました。";

  OXN_DRAW_CONTEXT context;
  RETURN_IF_ERROR(context.SetTarget(image.get()));
  DrawTextStyle(context, layout, style_);

  // The old image is given up only now, so a failed rendering keeps the former picture on show,
  // although style_ already has the new values.
  text_image_ = std::move(image);
  scroll_range_ = text_image_->height - visible_.height;
  ShowWindowAt(0);
  return zamErrSuccess;
}

void EStaticTextSprite::RenderIfCreated() {
  if (text_image_) Render().Ignore();
}

void EStaticTextSprite::ShowWindowAt(int32_t position) {
  scroll_position_ = position;
  // As wide as the whole image; scrolling moves just the top edge.
  const Rect window = Rect::At({0, position}, {text_image_->width, visible_.height});
  CreateImageReference(text_image_.get(), &window);
}

void EStaticTextSprite::SetVertScrollPos(int32_t position) {
  position = std::clamp(position, 0, scroll_range_);
  if (position != scroll_position_) ShowWindowAt(position);
}

ZAMError EStaticTextSprite::SetText(std::u16string_view text) {
  if (!text_image_) return u"静テキストオブジェクトが作成されていません。";
  style_.text = text;
  return Render();
}

void EStaticTextSprite::SetSpriteFontFace(std::u16string_view face) {
  style_.font.SetFace(ResolveFontFace(face));
  RenderIfCreated();
}

ZAMError EStaticTextSprite::SendCommand(const EDescription& description) {
  for (const EDescription* command : description.GetElements()) {
    if (!command->HasTag(u"style")) continue;
    // Several <style> elements are applied in order, each on top of the result of the one before.
    AmendStyle(style_, *command);
    RenderIfCreated();
  }
  return ESpriteInterface::SendCommand(description);
}

}  // namespace pimora
