#include "sprite/text/font_image.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "image/glyph_smoothing.h"

namespace pimora {
namespace {

constexpr char16_t kIdeographicSpace = u'\u3000';

// From a glyph's coverage to a grey level. The last two both give white.
constexpr auto kGreyOfCoverage = [] {
  std::array<uint8_t, platform::Glyph::kFullCoverage + 1> greys = {};
  for (size_t level = 0; level < greys.size(); ++level) {
    greys[level] = static_cast<uint8_t>(std::min<size_t>(level * 255 / 63, 255));
  }
  return greys;
}();

void MakeGlyphImage(const PIXImageBuffer& image, const platform::Glyph& glyph) {
  const uint8_t* coverage = glyph.coverage.data();
  for (int32_t y = 0; y < glyph.height; ++y, coverage += glyph.width) {
    std::transform(coverage, coverage + glyph.width, image.Line(y),
                   [](uint8_t level) { return kGreyOfCoverage[level]; });
  }
}

// A quarter turn clockwise.
void TransposeGlyphImage(const PIXImageBuffer& image, const platform::Glyph& glyph) {
  const uint8_t* coverage = glyph.coverage.data();
  for (int32_t x = glyph.height - 1; x >= 0; --x) {
    for (int32_t y = 0; y < glyph.width; ++y) image.Line(y)[x] = kGreyOfCoverage[*coverage++];
  }
}

std::vector<int32_t> MeasureAdvances(platform::Font& font, std::u16string_view text) {
  std::vector<int32_t> advances;
  advances.reserve(text.size());
  for (const char16_t character : text) advances.push_back(font.Advance(character));
  return advances;
}

int32_t TotalOf(const std::vector<int32_t>& advances) {
  return SaturateCoordinate(std::accumulate(advances.begin(), advances.end(), int64_t{0}));
}

}  // namespace

// Layout

FontHandle ERealFontImage::FontInUse() const {
  return font != nullptr ? font : platform::Font::Open({});
}

platform::GlyphMode ERealFontImage::GlyphModeInUse() const {
  return smooth && glyph_smoothing_enabled ? platform::GlyphMode::kSmooth
                                           : platform::GlyphMode::kMonochrome;
}

int32_t ERealFontImage::MeasureTextWidth(std::u16string_view text) const {
  const FontHandle face = FontInUse();
  return face != nullptr ? TotalOf(MeasureAdvances(*face, text)) : 0;
}

// Columns end at the left edge of the image, wherever the area begins.
bool ERealFontImage::IsPenInsideArea() const {
  return vertical ? int64_t{pen.x} + line_height >= 0 : pen.y <= area.bottom;
}

int64_t ERealFontImage::RoomInLine() const {
  return vertical ? int64_t{area.bottom} + 1 - pen.y : int64_t{area.right} + 1 - pen.x;
}

void ERealFontImage::NewLine(int32_t line_indent) {
  const Point start = area.Corner() + Point{line_indent, line_indent};
  pen = vertical ? Point{pen.x, start.y} - Point{line_height, 0}
                 : Point{start.x, pen.y} + Point{0, line_height};
}

int32_t ERealFontImage::OutputText(std::u16string_view text) {
  const FontHandle face = FontInUse();
  if (face == nullptr) return 0;
  const std::vector<int32_t> advances = MeasureAdvances(*face, text);
  const int32_t hyphen_advance = face->Advance(u'-');

  size_t next = 0;
  bool previous_line_empty = false;
  while (next < text.size() && IsPenInsideArea()) {
    LineBreak line = FindLineBreak(text.substr(next), std::span(advances).subspan(next),
                                   RoomInLine(), hyphen_advance, rules);
    // What does not fit in a fresh line either will never fit.
    if (line.length == 0 && previous_line_empty) line.length = 1;
    previous_line_empty = line.length == 0;

    for (const size_t end = next + line.length; next < end; ++next) {
      OutputCharacter(*face, text[next], advances[next]);
    }
    if (line.hyphen) OutputCharacter(*face, u'-', hyphen_advance);
    if (line.reason == LineBreak::Reason::kLineFeed || next < text.size()) NewLine(indent);
  }
  return static_cast<int32_t>(next);
}

void ERealFontImage::OutputCharacter(platform::Font& face, char16_t character, int32_t advance) {
  if (IsControlCode(character)) return;
  AddGlyph(face, character, pen, vertical);
  if (fixed_advance != 0) advance = fixed_advance;
  pen = pen + (vertical ? Point{0, advance} : Point{advance, 0});
}

void ERealFontImage::OutputTextSpread(std::u16string_view text, Point corner, int32_t width) {
  const FontHandle face = FontInUse();
  if (face == nullptr || text.empty()) return;
  const std::vector<int32_t> advances = MeasureAdvances(*face, text);
  const int64_t gap = (int64_t{width} - TotalOf(advances)) / std::ssize(text);

  int64_t x = corner.x + (gap >> 1);
  for (size_t index = 0; index < text.size(); ++index) {
    AddGlyph(*face, text[index], {SaturateCoordinate(x), corner.y}, /*turned=*/false);
    x += advances[index] + gap;
  }
}

void ERealFontImage::AddGlyph(platform::Font& face, char16_t character, Point cell, bool turned) {
  if (character == u' ' || character == kIdeographicSpace) return;
  const std::shared_ptr<const platform::Glyph> glyph = face.Render(character, GlyphModeInUse());
  if (glyph == nullptr) return;

  std::unique_ptr<EImageSprite> sprite = CreateCharacterImage();
  const Size size = turned ? Size{glyph->height, glyph->width} : Size{glyph->width, glyph->height};
  const PIXImageBuffer* const image = sprite->CreateImage(kImageGrey, size.width, size.height, 8);
  if (image == nullptr) return;

  Point position;
  if (turned) {
    TransposeGlyphImage(*image, *glyph);
    position = cell + Point{glyph->top - glyph->height, glyph->left};
  } else {
    MakeGlyphImage(*image, *glyph);
    position = cell + Point{0, line_height} + Point{glyph->left, -glyph->top - 1};
  }
  sprite->SetParameter({.nFlags = kDrawBlend | kDrawCoverage,
                        .ptDstPos = position,
                        .rgbDimColor = color,
                        .rgbLightColor = color,
                        .nTransparency = transparency});
  AddCharacterImage(std::move(sprite));
}

// The characters

std::unique_ptr<EImageSprite> ERealFontImage::CreateCharacterImage() {
  return std::make_unique<EImageSprite>();
}

void ERealFontImage::AddCharacterImage(std::unique_ptr<EImageSprite> character) {
  characters_.push_back(std::move(character));
}

EImageSprite* ERealFontImage::GetCharacterImage(int32_t index) const {
  const bool in_range = index >= 0 && index < GetCharacterCount();
  return in_range ? characters_[static_cast<size_t>(index)].get() : nullptr;
}

std::vector<std::unique_ptr<EImageSprite>> ERealFontImage::TakeAllCharacters() {
  return std::exchange(characters_, {});
}

void ERealFontImage::DrawCharacters(OXN_RENDER_CONTEXT& target, int32_t first, int32_t end) const {
  if (end < 0 || end > GetCharacterCount()) end = GetCharacterCount();
  for (int32_t index = std::max(first, 0); index < end; ++index) {
    GetCharacterImage(index)->Draw(target);
  }
}

}  // namespace pimora
