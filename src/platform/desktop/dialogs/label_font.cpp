#include "platform/desktop/dialogs/label_font.h"

#include <algorithm>

namespace pimora::platform {
namespace {

constexpr int32_t kEmPixels = 14;
constexpr int32_t kBaseline = 15;

// Fonts go by UTF-16 units, so the first half of a pair stands for the whole character.
bool IsSecondHalf(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

char16_t Printable(char16_t character) { return std::max(character, u' '); }

uint32_t Blend(uint32_t under, uint32_t over, uint32_t coverage) {
  uint32_t result = 0;
  for (const int shift : {0, 8, 16}) {
    const uint32_t mixed = (under >> shift & 0xFF) * (Glyph::kFullCoverage - coverage) +
                           (over >> shift & 0xFF) * coverage;
    result |= mixed / Glyph::kFullCoverage << shift;
  }
  return result;
}

void DrawGlyph(const PixelView& target, const Box& clip, Point pen, const Glyph& glyph,
               uint32_t color) {
  const Box ink{pen.x + glyph.left, pen.y - glyph.top, glyph.width, glyph.height};
  const Box shown = ink.Intersect(clip);
  for (int32_t y = shown.y; y < shown.EndY(); ++y) {
    const uint8_t* coverage = glyph.coverage.data() + ptrdiff_t{y - ink.y} * glyph.width;
    for (int32_t x = shown.x; x < shown.EndX(); ++x) {
      target.Row(y)[x] = Blend(target.Row(y)[x], color, coverage[x - ink.x]);
    }
  }
}

}  // namespace

// A dialog whose text and buttons nobody could read is better not shown.
std::unique_ptr<LabelFont> LabelFont::Open() {
  std::shared_ptr<Font> font = Font::Open({.height = -kEmPixels});
  return font->LeavesInk() ? std::make_unique<LabelFont>(std::move(font)) : nullptr;
}

int32_t LabelFont::Advance(char16_t character) const {
  return IsSecondHalf(character) ? 0 : font_->Advance(Printable(character));
}

int32_t LabelFont::Measure(std::u16string_view text) const {
  int32_t width = 0;
  for (const char16_t character : text) width += Advance(character);
  return width;
}

std::vector<std::u16string> LabelFont::Wrap(std::u16string_view text, int32_t width) const {
  std::vector<std::u16string> lines(1);
  int32_t used = 0;
  for (const char16_t character : text) {
    if (character == u'\r') continue;
    const int32_t advance = Advance(character);
    if (character == u'\n' || used + advance > width) {
      lines.emplace_back();
      used = 0;
    }
    if (character == u'\n') continue;
    lines.back() += character;
    used += advance;
  }
  return lines;
}

void LabelFont::Draw(const PixelView& target, const Box& clip, Point corner,
                     std::u16string_view text, uint32_t color) const {
  const Box visible = clip.Intersect(Box::At({}, target.size));
  Point pen = corner + Point{0, kBaseline};
  for (const char16_t character : text) {
    if (IsSecondHalf(character)) continue;
    if (const auto glyph = font_->Render(Printable(character), GlyphMode::kSmooth)) {
      DrawGlyph(target, visible, pen, *glyph, color);
    }
    pen.x += Advance(character);
  }
}

}  // namespace pimora::platform
