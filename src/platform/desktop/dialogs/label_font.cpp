#include "platform/desktop/dialogs/label_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <utility>

namespace pimora::platform {
namespace {

constexpr int32_t kPixelSize = 14;
constexpr int32_t kBaseline = 15;

// Takes one character off the front of `text`.
char32_t TakeCharacter(std::u16string_view& text) {
  const char32_t first = text.front();
  const bool paired = first >> 10 == 0xD800 >> 10 && text.size() > 1;
  const char32_t character = paired ? 0x10000 + ((first & 0x3FF) << 10 | (text[1] & 0x3FF)) : first;
  text.remove_prefix(paired ? 2 : 1);
  return character < U' ' ? U' ' : character;
}

uint32_t Blend(uint32_t under, uint32_t over, uint32_t coverage) {
  uint32_t result = 0;
  for (const int shift : {0, 8, 16}) {
    const uint32_t mixed =
        (under >> shift & 0xFF) * (255 - coverage) + (over >> shift & 0xFF) * coverage;
    result |= mixed / 255 << shift;
  }
  return result;
}

}  // namespace

struct LabelFont::Face {
  ~Face() { FT_Done_FreeType(library); }

  // Null when the face cannot give the character.
  FT_GlyphSlot Load(char32_t character, int32_t flags) const {
    return FT_Load_Char(face, character, flags | FT_LOAD_NO_BITMAP) == 0 ? face->glyph : nullptr;
  }

  int32_t Advance(char32_t character) const {
    const FT_GlyphSlot glyph = Load(character, FT_LOAD_DEFAULT);
    return glyph != nullptr ? static_cast<int32_t>(glyph->advance.x / 64) : 0;
  }

  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

LabelFont::LabelFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}
LabelFont::~LabelFont() = default;

std::unique_ptr<LabelFont> LabelFont::Open() {
  using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
  const Pattern wanted(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:charset=3042")),
                       FcPatternDestroy);  // Any face that has hiragana.
  FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result{};
  const Pattern found(FcFontMatch(nullptr, wanted.get(), &result), FcPatternDestroy);

  FcChar8* file = nullptr;
  int index = 0;
  if (!found || FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  FcPatternGetInteger(found.get(), FC_INDEX, 0, &index);

  auto face = std::make_unique<Face>();
  if (FT_Init_FreeType(&face->library) != 0 ||
      FT_New_Face(face->library, reinterpret_cast<const char*>(file), index, &face->face) != 0 ||
      FT_Set_Pixel_Sizes(face->face, 0, kPixelSize) != 0) {
    return nullptr;
  }
  return std::unique_ptr<LabelFont>(new LabelFont(std::move(face)));
}

int32_t LabelFont::Measure(std::u16string_view text) const {
  int32_t width = 0;
  while (!text.empty()) width += face_->Advance(TakeCharacter(text));
  return width;
}

std::vector<std::u16string> LabelFont::Wrap(std::u16string_view text, int32_t width) const {
  std::vector<std::u16string> lines(1);
  int32_t used = 0;
  while (!text.empty()) {
    const std::u16string_view rest = text;
    const int32_t advance = face_->Advance(TakeCharacter(text));
    if (rest.front() == u'\r') continue;
    if (rest.front() == u'\n' || used + advance > width) {
      lines.emplace_back();
      used = 0;
    }
    if (rest.front() == u'\n') continue;
    lines.back() += rest.substr(0, rest.size() - text.size());
    used += advance;
  }
  return lines;
}

void LabelFont::Draw(const PixelView& target, const Box& clip, Point corner,
                     std::u16string_view text, uint32_t color) const {
  const Box visible = clip.Intersect(Box::At({}, target.size));
  while (!text.empty()) {
    const FT_GlyphSlot glyph = face_->Load(TakeCharacter(text), FT_LOAD_RENDER);
    if (glyph == nullptr) continue;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const Box ink{corner.x + glyph->bitmap_left, corner.y + kBaseline - glyph->bitmap_top,
                  static_cast<int32_t>(bitmap.width), static_cast<int32_t>(bitmap.rows)};
    const Box shown = ink.Intersect(visible);
    for (int32_t y = shown.y; y < shown.EndY(); ++y) {
      const uint8_t* coverage = bitmap.buffer + ptrdiff_t{y - ink.y} * bitmap.pitch;
      for (int32_t x = shown.x; x < shown.EndX(); ++x) {
        target.Row(y)[x] = Blend(target.Row(y)[x], color, coverage[x - ink.x]);
      }
    }
    corner.x += static_cast<int32_t>(glyph->advance.x / 64);
  }
}

}  // namespace pimora::platform
