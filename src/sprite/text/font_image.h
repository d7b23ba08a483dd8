// Lays text out as a list of small image sprites, one for each character that leaves ink.
//
// Set the font, the area and the pen, call OutputText(), then draw the characters or take them
// over. Each has an 8-bit coverage image, and its corner in `ptDstPos`. The baseline is the last
// row of a line, so descenders reach into the next. In vertical writing the glyphs are turned
// clockwise and the columns run leftwards from the pen.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "sprite/core/image_sprite.h"
#include "sprite/text/font_object.h"
#include "sprite/text/line_breaker.h"

namespace pimora {

class ERealFontImage : public ZAMObject {
  ZAM_CLASS(ERealFontImage, ZAMObject);

  // Settings. They apply to what is laid out from then on.

  FontHandle font;  // Null: the default font.
  Rect area = {0, 0, 640, 480};
  Pixel color = kColorMask;
  uint32_t transparency = 0;
  Point pen;  // The top left corner of the next character's cell.
  int32_t line_height = 16;
  int32_t indent = 0;         // Of every line after a break.
  int32_t fixed_advance = 0;  // 0: each character's own.
  bool vertical = false;
  bool smooth = true;  // Grey levels, unless image/glyph_smoothing.h has them off.
  LineBreakRules rules;

  void SetNoLineStartCharacters(std::u16string_view set) { rules.no_line_start = set; }
  bool IsNoLineStartCharacter(char16_t character) const {
    return rules.no_line_start.find(character) != std::u16string::npos;
  }

  // Layout.

  int32_t MeasureTextWidth(std::u16string_view text) const;
  // Continues from the pen until the text ends or the area is full, and tells how many characters
  // it took.
  virtual int32_t OutputText(std::u16string_view text);
  // One horizontal line, spaced out or squeezed to `width`. The pen does not move.
  virtual void OutputTextSpread(std::u16string_view text, Point corner, int32_t width);
  void NewLine(int32_t line_indent);

  // The characters.

  int32_t GetCharacterCount() const { return static_cast<int32_t>(characters_.size()); }
  // Null out of range.
  EImageSprite* GetCharacterImage(int32_t index) const;
  std::span<const std::unique_ptr<EImageSprite>> GetCharacters() const { return characters_; }
  std::vector<std::unique_ptr<EImageSprite>> TakeAllCharacters();
  void DeleteAllCharacters() { characters_.clear(); }
  // From `first` up to `end`; a negative end is the end of the list.
  void DrawCharacters(OXN_RENDER_CONTEXT& target, int32_t first = 0, int32_t end = -1) const;

 protected:
  virtual std::unique_ptr<EImageSprite> CreateCharacterImage();
  virtual void AddCharacterImage(std::unique_ptr<EImageSprite> character);

 private:
  FontHandle FontInUse() const;
  platform::GlyphMode GlyphModeInUse() const;
  bool IsPenInsideArea() const;
  int64_t RoomInLine() const;
  void OutputCharacter(platform::Font& face, char16_t character, int32_t advance);
  void AddGlyph(platform::Font& face, char16_t character, Point cell, bool turned);

  std::vector<std::unique_ptr<EImageSprite>> characters_;
};

}  // namespace pimora
