/*
 * Checks whole-image operations: format conversion, tone tables, merging and splitting of alpha,
 * and resizing. Converted is the common route, making a result of the source's size and reading it
 * back. Several operations may write onto their own input, and merging also changes the result's
 * format, so images are built afresh for each case. Expected values are exact where the rounding
 * is fixed, while colour-model round trips and dithering are given a tolerance.
 */
#include "image/raster/image_filters.h"

#include "image/raster/color_models.h"
#include "test_images.h"

namespace pimora::test {
namespace {

Values Converted(uint32_t format, int32_t bits, const ImageRef& source) {
  const ImageRef result = CreateImageBuffer(format, source->width, source->height, bits);
  EXPECT_OK(ConvertImageFormat(*result, *source));
  return ValuesOf(*result);
}

TEST(FormatConversion, BetweenDepths) {
  constexpr uint32_t kKeyed = kImageRgb | kImagePalette | kImageTransparentIndex;
  // Five bits widen by repeating their top bits: 16 becomes 128 + 4 = 0x84, and 31 becomes 255.
  // The spare byte stays zero.
  EXPECT_EQ(Converted(kImageRgb, 32, Row(kImageRgb, 16, {0x7FFF, 0x0010})),
            (Values{0x00FFFFFF, 0x84}));
  EXPECT_EQ(Converted(kImageRgba, 32, Row(kImageRgb, 24, {0x123456})), Values{0xFF123456});
  // The transparent index turns into a zero pixel only when the result has alpha; other indices
  // get alpha 0xFF.
  EXPECT_EQ(Converted(kImageRgba, 32, Row(kKeyed, 4, {0, 3})), (Values{0, 0xFF030303}));
  EXPECT_EQ(Converted(kImageRgb, 32, Row(kKeyed, 8, {3})), Values{0x030303});
  EXPECT_EQ(Converted(kImageGrey, 8, Row(kImageRgb, 24, {0xFFFFFF, 0x00FF00})), (Values{255, 127}));
  EXPECT_EQ(Converted(kImageRgb | kImagePalette, 8, Row(kImageRgb, 24, {0x404040})), Values{0x40});
  // A grey of 0x80 gives 16 in each five-bit channel: 16 * (1 + 32 + 1024) = 0x4210.
  EXPECT_EQ(Converted(kImageRgb, 16, Row(kImageGrey, 8, {0xFF, 0x80})), (Values{0x7FFF, 0x4210}));
  EXPECT_EQ(Converted(kImageGrey, 8, Row(kImageRgb, 16, {0x7FFF})), Values{255});

  // Conversion does not resize, so a difference in width is an error.
  EXPECT_EQ(ConvertImageFormat(*Row(kImageRgb, 32, {0}), *Row(kImageRgb, 32, {0, 0})),
            zamErrGeneral);
  // There is no direct route from one colour model to the other.
  EXPECT_EQ(ConvertImageFormat(*Row(kImageHls, 32, {0}), *Row(kImageLumaChroma, 32, {0})),
            zamErrGeneral);
}

TEST(FormatConversion, DitherKeepsTheMeanAndRestartsWithEachCall) {
  // 0x82 is 130, and 130 / 8 = 16.25, so about a quarter of the 4000 pixels must round up to 17
  // and the others down to 16.
  const ImageRef source = Row(kImageRgb, 32, Values(4000, 0x000082));
  const Values first = Converted(kImageRgb, 16, source);
  EXPECT_NEAR(std::ranges::count(first, 17U), 1000, 100);
  EXPECT_EQ(std::ranges::count(first, 17U) + std::ranges::count(first, 16U), 4000);
  // The dither pattern starts again with each call, so equal input gives equal output.
  EXPECT_EQ(Converted(kImageRgb, 16, source), first);
}

int WorstRoundTrip(Pixel (*there)(Pixel), Pixel (*back)(Pixel)) {
  int worst = 0;
  // Goes through all 2^24 colours; the loop can end because a Pixel has room for the value one
  // past the mask.
  for (Pixel color = 0; color <= kColorMask; ++color) {
    const int error = ChannelDistance(back(there(color)), color);
    if (error > worst) worst = error;
  }
  return worst;
}

TEST(ColorModels, EveryColorSurvivesLumaChroma) {
  EXPECT_LE(WorstRoundTrip(RgbToLumaChroma, LumaChromaToRgb), 2);
}

TEST(ColorModels, EveryColorSurvivesHls) { EXPECT_LE(WorstRoundTrip(RgbToHls, HlsToRgb), 12); }

TEST(ColorModels, GreysStayGrey) {
  for (const uint32_t model : {kImageLumaChroma, kImageHls}) {
    for (Pixel level = 0; level < 256; ++level) {
      const Values there = Converted(model, 24, Row(kImageRgb, 24, {level * 0x010101}));
      const Pixel back = Converted(kImageRgb, 24, Row(model, 24, there))[0];
      // All three channels must come back equal, so greys may shift by one level but must not pick
      // up a tint.
      EXPECT_EQ(back, BlueOf(back) * 0x010101U);
      EXPECT_NEAR(BlueOf(back), level, 1);
    }
  }
  EXPECT_EQ(GreenOf(RgbToHls(0xF1F0F0)), 0);
}

// Levels mix towards white when positive and towards black when negative, with each share rounded
// down: 255 at level 128 gives 127 + 127 = 254. Contrast runs from unchanged at -256, through flat
// 127 at 0, to inverted at 256. Offsets are added and clamped, even for INT32_MIN.
TEST(ToneTables, Entries) {
  const struct {
    int32_t parameter, type;
    int at_0, at_128, at_255;
  } cases[] = {
      {0, kToneLevels, 0, 128, 255},     {128, kToneLevels, 127, 191, 254},
      {999, kToneLevels, 255, 255, 255}, {-128, kToneLevels, 0, 64, 127},
      {256, kToneContrast, 255, 127, 0}, {255, kToneContrast, 254, 126, 255},
      {0, kToneContrast, 127, 127, 127}, {-256, kToneContrast, 0, 128, 255},
      {10, kToneOffset, 10, 138, 255},   {INT32_MIN, kToneOffset, 0, 0, 0},
  };
  ToneTable table;
  for (const auto& [parameter, type, at_0, at_128, at_255] : cases) {
    ASSERT_OK(BuildToneTable(table, parameter, type));
    EXPECT_EQ((std::array<int, 3>{table[0], table[128], table[255]}),
              (std::array{at_0, at_128, at_255}))
        << parameter << " of type " << type;
  }
  EXPECT_EQ(BuildToneTable(table, 1, 3), zamErrGeneral);

  const ImageRef image = Row(kImageRgba, 32, {0x80808080});
  // The four levels apply to blue, green, red and alpha in that order: blue goes to 0, green stays
  // 0x80, red goes to 0xFF and alpha is halved to 0x40.
  ASSERT_OK(ApplyToneLevels(*image, *image, -256, 0, 256, -128));
  EXPECT_EQ(ValuesOf(*image), Values{0x40FF8000});
}

// Without alpha in the source, the mask becomes the alpha and colours change only when
// premultiplying: 0x40 * 128 / 255 gives 0x20. If the source already has alpha, the mask scales
// all four channels, so alpha 0x80 falls to 0x40. With flags 7 the mask first gets the gain and
// offset and is clamped: 50 ends at 0, and 200 would be 300 but ends at 255.
TEST(AlphaChannel, Merging) {
  const struct {
    uint32_t format;
    int32_t bits;
    uint32_t flags, mask;
    Pixel expected;
  } cases[] = {
      {kImageRgb, 32, 0, 128, 0x80402011},
      {kImageRgb, 32, kAlphaPremultiplied, 128, 0x80201008},
      {kImageRgb, 24, kAlphaPremultiplied, 255, 0xFF402011},
      {kImageRgba, 32, 0, 128, 0x40201009},
      {kImageRgb, 32, 7, 100, 0x64190D07},  // The mask becomes 2 * 100 - 100.
      {kImageRgb, 32, 7, 50, 0},
      {kImageRgba, 32, 7, 200, 0x80402011},
  };
  ForEachInstructionSet([&] {
    for (const auto& [format, bits, flags, mask, expected] : cases) {
      const ImageRef color = Row(format, bits, Values(11, 0x80402011));
      // A 32-bit image is merged in place; 24-bit pixels have no room for alpha and need a
      // separate result.
      const ImageRef result = bits == 32 ? color : Row(kImageRgb, 32, Values(11));
      ASSERT_OK(MergeAlphaChannel(*result, color.get(), Row(kImageGrey, 8, Values(11, mask)).get(),
                                  flags, -100, 32));
      EXPECT_EQ(ValuesOf(*result), Values(11, expected)) << flags << " with mask " << mask;
      EXPECT_EQ(result->format, kImageRgba);
    }
  });
}

TEST(AlphaChannel, SplittingUndoesPremultiplying) {
  const ImageRef image = Row(kImageRgba, 32, {0x80FE8040, 0x00112233});
  // With neither colour nor mask given, the image is premultiplied by its own alpha: 0xFE * 128 /
  // 255 rounds down to 0x7F.
  ASSERT_OK(MergeAlphaChannel(*image, nullptr, nullptr, kAlphaPremultiplied));
  EXPECT_EQ(ValuesOf(*image), (Values{0x807F4020, 0}));

  const ImageRef color = Row(kImageRgb, 24, {0, 0});
  const ImageRef mask = Row(kImageGrey, 8, {0, 0});
  ASSERT_OK(SplitAlphaChannel(color.get(), mask.get(), *image, kAlphaPremultiplied));
  // Dividing by alpha 0x80 doubles 0x7F back to 0xFE. A pixel with alpha 0 has lost its colour for
  // good and stays black.
  EXPECT_EQ(ValuesOf(*color), (Values{0xFE8040, 0}));
  EXPECT_EQ(ValuesOf(*mask), (Values{0x80, 0}));
  // The second pixel lies on top. Its alpha leaves about half of the first, so blue is 0x40 + 0x10
  // and alpha is 0x40 + 0x80.
  EXPECT_EQ(BlendUnderPixel(0x80808080, 0x80000010), 0xC0404050);
}

TEST(Resizing, InterpolatesColorsButNotDepths) {
  const ImageRef small = CreateImageBuffer(kImageRgb, 2, 2, 32);
  SetImagePixel(*small, 0, 0, 99);
  const ImageRef large = CreateImageBuffer(kImageRgb, 3, 4, 32);
  ASSERT_OK(ExpandImage2x(*large, *small));
  // New pixels lie between the old ones: (99 + 0) / 2 rounds to 50, and the centre of four is 99 /
  // 4, rounded to 25. The last line has no neighbour below and repeats its own.
  EXPECT_EQ(ValuesOf(*large), (Values{99, 50, 0, 50, 25, 0, 0, 0, 0, 0, 0, 0}));

  const ImageRef half = CreateImageBuffer(kImageRgb, 1, 2, 32);
  ASSERT_OK(ReduceImageHalf(*half, *large));
  // The mean of 99, 50, 50 and 25 is 56; the odd third column is left out.
  EXPECT_EQ(ValuesOf(*half), (Values{56, 0}));
  // Depths are float bit patterns, whose integer mean would be meaningless, so one of the four,
  // the top left, is taken unchanged.
  large->format = kImageZBuffer;
  ASSERT_OK(ReduceImageHalf(*half, *large));
  EXPECT_EQ(ValuesOf(*half), (Values{99, 0}));
  EXPECT_EQ(ReduceImageHalf(*small, *large), zamErrInvalidParam);
}

}  // namespace
}  // namespace pimora::test
