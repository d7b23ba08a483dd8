/*
 * Lays out a styled text as positioned characters, paints them, and translates between face lists,
 * font descriptions and real fonts. LayoutTextStyle() has to fill the font image before
 * DrawTextStyle() can walk its characters. Drawing takes only colours, offsets and the border flag
 * from the style.
 */
#include "sprite/controls/text_style.h"

#include <span>

#include "image/raster/draw_context.h"
#include "sprite/controls/pieces.h"
#include "sprite/text/font_image.h"

namespace pimora {
namespace {

constexpr int32_t kBottomOfEndlessText = 0x7FFF;
constexpr int32_t kDefaultFontHeight = 16;
// The centre is part of the border, so border colour also lies beneath the character and shows
// through a translucent text.
constexpr Point kBorderOffsets[] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};

Point FirstPen(const ERealFontImage& layout, const TextStyleParam& style) {
  const Rect& area = style.area;
  if (style.alignment == TextAlignment::kLeft) return area.Corner();
  if (style.alignment == TextAlignment::kVertical) return {area.right, area.top};

  // In an area 100 wide, a text of 60 is shifted by 40 when right-aligned and by 20 when centred.
  // A text wider than the area has negative slack and starts left of it.
  const int64_t slack = int64_t{area.Width()} - layout.MeasureTextWidth(style.text);
  const int64_t shift = style.alignment == TextAlignment::kRight ? slack : slack / 2;
  return {SaturateCoordinate(area.left + shift), area.top};
}

void DrawCharacter(OXN_DRAW_CONTEXT& context, const EImageSprite& character, Point offset,
                   Pixel color, uint32_t transparency) {
  if (transparency >= kInvisible) return;
  const Point corner = character.GetPosition() + offset;
  context.DrawImage({.flags = kDrawBlend | kDrawCoverage,
                     .x = corner.x,
                     .y = corner.y,
                     .image = character.GetImage(),
                     .dim_color = color,
                     .light_color = color,
                     .transparency = transparency});
}

}  // namespace

Size LayoutTextStyle(ERealFontImage& layout, const TextStyleParam& style) {
  layout.font = EFontObject(style.font).CreateFont();
  layout.area = style.area;
  // Left-aligned text may run on below its area, so that the extent returned covers all of it and
  // the caller can size the image to match.
  if (style.alignment == TextAlignment::kLeft) layout.area.bottom = kBottomOfEndlessText;
  layout.line_height = style.line_height;
  layout.indent = style.indent;
  layout.fixed_advance = style.pitch;
  layout.vertical = style.alignment == TextAlignment::kVertical;

  if (style.alignment == TextAlignment::kSpread) {
    layout.OutputTextSpread(style.text, style.area.Corner(), style.area.Width());
  } else {
    // FirstPen() measures the text with this layout, so the font and the advance must be set
    // before.
    layout.pen = FirstPen(layout, style);
    layout.OutputText(style.text);
  }

  Size extent;
  for (const std::unique_ptr<EImageSprite>& character : layout.GetCharacters()) {
    const Rect bounds = character->GetRectangle();
    // Measured from the image's origin, not from the character's own corner: one that spans 30 to
    // 40 needs a width of 40.
    extent = Enclosing(extent, Rect{0, 0, bounds.right, bounds.bottom}.Dimensions());
  }
  return extent;
}

// Character by character: a character's shadow and border may fall on the text of the one before,
// and skins are drawn for that look.
void DrawTextStyle(OXN_DRAW_CONTEXT& context, const ERealFontImage& layout,
                   const TextStyleParam& style) {
  const bool bordered = (style.flags & kTextHasBorder) != 0;
  for (const std::unique_ptr<EImageSprite>& character : layout.GetCharacters()) {
    DrawCharacter(context, *character, style.shadow_offset, style.shadow_color,
                  style.shadow_transparency);
    // Without a border the span is empty and the loop does nothing.
    for (const Point offset : bordered ? std::span(kBorderOffsets) : std::span<const Point>()) {
      DrawCharacter(context, *character, offset, style.border_color, style.border_transparency);
    }
    DrawCharacter(context, *character, {}, style.text_color, style.text_transparency);
  }
}

std::u16string ResolveFontFace(std::u16string_view faces) {
  // A list that starts with a semicolon is handed back whole, without a search.
  if (faces.starts_with(u';')) return std::u16string(faces);
  // For "A;B;C" this tries A, cuts it off and tries B. If neither is installed, "C" is left over
  // and returned unchecked, as is a single name without a semicolon.
  for (size_t end = faces.find(u';'); end != faces.npos; end = faces.find(u';')) {
    const std::u16string_view candidate = faces.substr(0, end);
    if (platform::Font::FamilyExists(candidate)) return std::u16string(candidate);
    faces.remove_prefix(end + 1);
  }
  return std::u16string(faces);
}

LogFont GetLogFontFromFont(const FontHandle& font) {
  if (font == nullptr) return {.height = kDefaultFontHeight, .char_set = 0};
  const platform::FontMetrics metrics = font->Metrics();
  // The height is measured from the font and may differ from the one requested, while weight and
  // slant repeat the request.
  LogFont description = {.height = metrics.ascent + metrics.descent,
                         .weight = font->Request().bold ? kFontWeightBold : kFontWeightNormal,
                         .italic = font->Request().italic};
  description.SetFace(font->Family());
  return description;
}

}  // namespace pimora
