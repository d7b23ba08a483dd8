// How a piece of text looks and where it goes, and the two steps that put it on an image: lay it
// out in a font image, then draw the characters with their shadow and border.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/geometry.h"
#include "image/pixel.h"
#include "sprite/text/font_object.h"

namespace pimora {

class ERealFontImage;
class OXN_DRAW_CONTEXT;

enum class TextAlignment : int32_t {
  kLeft = 0,
  kVertical = 1,
  kRight = 2,
  kCenter = 3,
  kSpread = 4,  // One line, spaced out to the width of the area.
};

constexpr uint32_t kTextHasBorder = 0x1;

struct TextStyleParam {
  TextAlignment alignment = TextAlignment::kLeft;
  std::u16string text = {};
  LogFont font = {};
  Rect area = {0, 0, 0, 0};
  Pixel text_color = 0;
  uint32_t text_transparency = 0;
  Pixel shadow_color = 0;
  uint32_t shadow_transparency = 0;  // kInvisible: no shadow.
  Point shadow_offset = {};
  int32_t line_height = 0;
  int32_t indent = 0;
  uint32_t flags = 0;
  Pixel border_color = 0;
  uint32_t border_transparency = 0;
  int32_t pitch = 0;  // 0: each character's own advance.
};

// Adds the style's text to `layout`. Gives the size of an image that would hold all characters.
Size LayoutTextStyle(ERealFontImage& layout, const TextStyleParam& style);
// Draws the characters of `layout`; only the colours and offsets of the style matter here.
void DrawTextStyle(OXN_DRAW_CONTEXT& context, const ERealFontImage& layout,
                   const TextStyleParam& style);

// The first installed face of a list such as "A;B;C". The last one is taken on trust.
std::u16string ResolveFontFace(std::u16string_view faces);
// Describes the font that was really found. Without a font it is just the default height.
LogFont GetLogFontFromFont(const FontHandle& font);

}  // namespace pimora
