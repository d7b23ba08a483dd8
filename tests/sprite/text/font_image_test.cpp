/*
 * Checks how text becomes placed character images: where a line breaks, which font a face name
 * gives, and where each glyph lands. The FontImage fixture holds one text object with a 20-pixel
 * font; a test sets its area, pen or direction, outputs text, and reads the pen and the images.
 * Images and pen carry over from one call to the next, so the order of calls within a test
 * matters.
 */
#include "sprite/text/font_image.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>

#include "image/glyph_smoothing.h"
#include "platform/modules/fonts/font_catalog.h"
#include "platform/text/unicode.h"
#include "sprite/sprite_fixture.h"

namespace pimora::test {
namespace {

FontHandle Open(std::u16string face, int32_t height = 20) {
  return EFontObject({.height = height, .face = std::move(face)}).CreateFont();
}

// Half-width characters advance by 10 pixels and full-width ones by 20.
class FontImage : public ::testing::Test {
 protected:
  FontImage() {
    text.font = Open(u"IPAGothic");
    text.line_height = 20;
  }
  const PIXImageBuffer& ImageAt(int32_t index) {
    return *text.GetCharacterImage(index)->GetImage();
  }

  ERealFontImage text;
};

TEST(LineBreaker, KeepsPunctuationAndWordsTogether) {
  // Every character is 10 wide, and six of them fit.
  const std::pair<std::u16string_view, std::string_view> cases[] = {
      {u"あいうえおかき", "あいうえおか"},
      {u"あいうえおか。", "あいうえお"},
      {u"あいうえ！？」", "あいう"},
      {u"あいう！！？」", "あいう！！？"},
      {u"ab\ncd", "ab\n"},
      {u"a word", "a word"},
      {u"\t\tabcdef", "\t\tabcdef"},
      {u"abcdef gh", "abcdef"},
      {u"one international", "one "},
      {u"to words", "to "},
      {u" international", " inte-"},
  };
  for (const auto& [text, expected] : cases) {
    const LineBreak line = FindLineBreak(text, std::vector<int32_t>(text.size(), 10), 65, 10, {});
    EXPECT_EQ(platform::ToUtf8(text.substr(0, line.length)) + (line.hyphen ? "-" : ""), expected);
  }
}

TEST(Font, FindsFamiliesByAnyOfTheirNamesAndFallsBackToJapanese) {
  EXPECT_TRUE(platform::Font::FamilyExists(u"IPAゴシック"));
  EXPECT_FALSE(platform::Font::FamilyExists(u"No Such Family"));
  EXPECT_TRUE(Open(u"ＭＳ Ｐゴシック")->Family() == u"IPAPGothic");
  EXPECT_TRUE(Open(u"ＭＳ ゴシック")->Family() == u"IPAGothic");
  EXPECT_EQ(EFontObject({.face = std::u16string(20, u'あ')}).GetFaceName().size(), 15u);

  if (!platform::Font::FamilyExists(u"DejaVu Sans")) GTEST_SKIP() << "needs a Latin-only font";
  const platform::FontMetrics cell = Open(u"DejaVu Sans", 40)->Metrics();
  EXPECT_NEAR(cell.ascent + cell.descent, 40, 1);
  // A positive height is the whole cell, ascent plus descent, and a negative one the em size. The
  // ideograph, which a Latin-only font lacks, still advances by the full 40.
  EXPECT_EQ(Open(u"DejaVu Sans", -40)->Advance(u'漢'), 40);
}

TEST_F(FontImage, GlyphsAndAdvancesAgreeWithFreeType) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const std::string path = platform::FindFontFile("IPAGothic", false, false)->path;
  ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 20);

  const std::u16string_view sample = u"Ag漢ょ";
  ASSERT_EQ(text.OutputText(sample), 4);
  int32_t pen = 0;
  for (int32_t index = 0; index < 4; ++index) {
    FT_Load_Char(face, sample[index], FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    EXPECT_EQ(text.GetCharacterImage(index)->GetPosition().x, pen + face->glyph->bitmap_left);
    // FreeType counts bitmap_top upwards from the baseline, while image rows count downwards: a
    // glyph with a bitmap_top of 15 starts in row 4.
    EXPECT_EQ(text.GetCharacterImage(index)->GetPosition().y, 19 - face->glyph->bitmap_top);
    for (uint32_t at = 0; at < bitmap.width * bitmap.rows; ++at) {
      const uint32_t x = at % bitmap.width, y = at / bitmap.width;
      ASSERT_NEAR(GetImagePixel(ImageAt(index), x, y), bitmap.buffer[y * bitmap.pitch + x], 6);
    }
    pen += face->glyph->advance.x / 64;
  }
  EXPECT_EQ(text.pen.x, pen);
  EXPECT_EQ(text.MeasureTextWidth(sample), pen);
  FT_Done_FreeType(library);
}

TEST_F(FontImage, StopsWhenTheAreaIsFullAndNeverStalls) {
  text.area = {0, 0, 59, 39};
  text.indent = 20;
  // The area is 60 x 40, as its right and bottom edges count. Three characters fill the first line
  // and two the second, which starts at the indent; the wide space is taken but makes no image.
  EXPECT_EQ(text.OutputText(u"あ　うえおかき"), 5);
  EXPECT_EQ(text.GetCharacterCount(), 4);
  EXPECT_TRUE(text.pen == (Point{20, 40}));

  text.area = {0, 0, 5, 1000};
  text.pen = {};
  // The area is narrower than one character, yet all three are taken instead of none fitting for
  // ever.
  EXPECT_EQ(text.OutputText(u"あい\n"), 3);
  EXPECT_EQ(text.pen.y, 100);
}

TEST_F(FontImage, VerticalWritingTurnsGlyphsAndRunsLeftwards) {
  text.OutputText(u"L");
  text.vertical = true;
  text.area = {0, 0, 100, 19};
  text.pen = {10, 0};
  // A height of 20 holds two characters a column. Columns step 20 to the left, so two are written,
  // at 10 and -10, and the pen is left at -30.
  EXPECT_EQ(text.OutputText(u"L1L1L1"), 4);
  EXPECT_EQ(text.pen.x, -30);

  const PIXImageBuffer& upright = ImageAt(0);
  for (int32_t at = 0; at < upright.width * upright.height; ++at) {
    const int32_t x = at % upright.width, y = at / upright.width;
    // A quarter turn clockwise: the upright pixel (x, y) moves to (height - 1 - y, x).
    ASSERT_EQ(GetImagePixel(ImageAt(1), upright.height - 1 - y, x), GetImagePixel(upright, x, y));
  }
}

TEST_F(FontImage, SpreadsEvenlyAndCanDoWithoutGreys) {
  text.OutputTextSpread(u"", {}, 100);
  glyph_smoothing_enabled = false;
  text.OutputTextSpread(u"ああ", {10, 0}, 100);
  // The switch is global, so it is put back before a check can end the test.
  glyph_smoothing_enabled = true;

  const int32_t left = text.font->Render(u'あ', platform::GlyphMode::kMonochrome)->left;
  // Two characters share 100 pixels, so each has a cell of 50 and, being 20 wide, starts 15 into
  // it: 10 + 15 = 25, then 75.
  EXPECT_EQ(text.GetCharacterImage(0)->GetPosition().x, 25 + left);
  EXPECT_EQ(text.GetCharacterImage(1)->GetPosition().x, 75 + left);
  const std::vector<Pixel> levels = ColorsOf(*text.GetCharacterImage(0));
  EXPECT_EQ(std::set(levels.begin(), levels.end()), (std::set<Pixel>{0, 255}));
}

}  // namespace
}  // namespace pimora::test
