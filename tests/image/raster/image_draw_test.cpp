/*
 * Draws small images through OXN_DRAW_CONTEXT and compares the resulting pixel values. Most tests
 * go through Drawn, which binds the target, puts the source into the parameters, draws and reads
 * the whole target back. The tables and formulas are run through ForEachInstructionSet, so the
 * expected values bind each code path alike. Other tests fix where an image lands, which depths it
 * writes, and what happens when source and target are the same image.
 */
#include "image/raster/draw_context.h"
#include "test_images.h"

namespace pimora::test {
namespace {

using Lines = std::vector<std::string>;

// With this format the tests rely on index 0 being the transparent one.
constexpr uint32_t kKeyed = kImageRgb | kImagePalette | kImageTransparentIndex;

Values Drawn(const ImageRef& target, const ImageRef& source, ESpriteDrawParam param,
             const PIXImageBuffer* depth = nullptr) {
  OXN_DRAW_CONTEXT context;
  EXPECT_OK(context.SetTarget(target.get(), nullptr, depth));
  // The image is filled in here, so a parameter block can be written out before its source exists.
  param.image = source.get();
  // Success does not mean that pixels changed: invisible, singular and fully clipped draws also
  // return true.
  EXPECT_TRUE(context.DrawImage(param));
  return ValuesOf(*target);
}

// Each target starts as 0x80808080. In "faded palette", transparency 64 leaves the source 192/256:
// 0x40 gives 48, the target gives 32, and the sum is 0x50. "alpha onto none composes" has source
// alpha 0, so the target keeps its full share and the colour is added, 0x80 + 0x08 = 0x88.
TEST(ImageDraw, OnePixel) {
  const struct {
    const char* name;
    uint32_t source_format;
    int32_t source_bits;
    // In "16 bits to 32" a five-bit 16 becomes 0x83, which is 16 * 255 / 31 rounded down.
    // ConvertImageFormat gives 0x84 for the same value, so the two routes are not interchangeable.
    // Going down to 16 bits just drops the low three bits: 0xF8 gives 31 and 0x08 gives 1.
    uint32_t source, target_format;
    int32_t target_bits;
    // Transparency runs from 0 for full strength to 256 for invisible. A mask value picks a colour
    // between dim and light and scales it by itself: 128 mixes blue and red to about 0x80 each and
    // halves that to 0x40. "mask adds" therefore reaches 0xC0 in both channels, and "mask
    // subtracts" falls to 0x40.
    uint32_t flags, transparency, expected;
  } cases[] = {
      {"alpha onto alpha is copied", kImageRgba, 32, 0x10080808, kImageRgba, 32, 0, 0, 0x10080808},
      {"alpha onto none composes", kImageRgba, 32, 0x00080808, kImageRgb, 32, 0, 0, 0x80888888},
      {"solid gains alpha", kImageRgb, 32, 0x00010203, kImageRgba, 32, 0, 0, 0xFF010203},
      {"solid keeps its spare byte", kImageRgb, 32, 0x07010203, kImageRgb, 32, 1, 0, 0x07010203},
      {"32 bits to 24", kImageRgb, 32, 0x07010203, kImageRgb, 24, 0, 0, 0x010203},
      {"16 bits to 32", kImageRgb, 16, 0x7C10, kImageRgb, 32, 0, 0, 0xFFFF0083},
      {"32 bits to 16", kImageRgb, 32, 0xF80008, kImageRgb, 16, 0, 0, 0x7C01},
      {"invisible", kImageRgb, 32, 1, kImageRgb, 32, 0, 256, 0x80808080},
      {"palette", kImageGrey, 8, 5, kImageRgb, 32, 0, 0, 0xFF050505},
      {"faded palette", kKeyed, 8, 0x40, kImageRgb, 32, 0, 64, 0x80505050},
      {"transparent index", kKeyed, 8, 0, kImageRgb, 24, 0, 0, 0x808080},
      {"transparent index onto 8 bits", kKeyed, 8, 0, kImageGrey, 8, 0, 0, 0x80},
      {"toned transparent index", kKeyed, 8, 0, kImageRgb, 24, kEffectAddColor | 1, 0, 0x808080},
      {"colour key", kImageRgb, 24, 0, kImageRgb, 24, kEffectColorKey, 0, 0x808080},
      {"unknown effect", kImageRgb, 24, 0, kImageRgb, 24, 0x10000, 128, 0x404040},
      {"mask adds", kImageGrey, 8, 128, kImageRgb, 32, kDrawCoverage, 0, 0x80C080C0},
      {"mask covers", kImageGrey, 8, 255, kImageRgba, 32, kDrawCoverage | 1, 0, 0xFFFE0101},
      {"faded mask", kImageGrey, 8, 255, kImageRgb, 24, kDrawCoverage | 1, 128, 0xBF4040},
      {"mask subtracts", kImageGrey, 8, 128, kImageRgb, 32, kDrawCoverage | kModeSubtract | 1, 0,
       0x80408040},
  };
  ForEachInstructionSet([&] {
    for (const auto& entry : cases) {
      // Nine equal pixels leave a remainder after groups of four or eight, so a group loop and its
      // tail have to agree.
      EXPECT_EQ(Drawn(Row(entry.target_format, entry.target_bits, Values(9, 0x80808080)),
                      Row(entry.source_format, entry.source_bits, Values(9, entry.source)),
                      {.flags = entry.flags,
                       .dim_color = 0x0000FF,
                       .light_color = 0xFF0000,
                       .transparency = entry.transparency,
                       .color_parameter = 0xFF000000}),
                Values(9, entry.expected))
          << entry.name;
    }
  });
}

// A mask over a 32-bit target, pixel by pixel: colours rounded by bit 7 of the target's product,
// alpha truncated. The table's own entries are taken from an additive draw onto black.
TEST(ImageDraw, MaskOverFollowsItsFormulaWithEveryInstructionSet) {
  constexpr Size kSize = {37, 3};
  const ImageRef mask = Noise(kImageGrey, kSize, 8, 4);
  const ImageRef background = Noise(kImageRgba, kSize, 32, 5);
  const ESpriteDrawParam param = {.flags = kDrawCoverage | kDrawBlend,
                                  .dim_color = 0x203040,
                                  .light_color = 0xF0E0D0,
                                  .transparency = 40};
  ForEachInstructionSet([&] {
    const ImageRef black = CreateImageBuffer(kImageRgb, kSize.width, kSize.height, 32);
    const ImageRef target = CopyImageBuffer(*background);
    ESpriteDrawParam colors = param;
    colors.flags = kDrawCoverage;
    // Over black, the additive draw leaves the table entry itself in each pixel, already faded by
    // the transparency.
    const Values entries = Drawn(black, mask, colors);
    const Values drawn = Drawn(target, mask, param);
    const Values behind = ValuesOf(*background);
    const Values coverage = ValuesOf(*mask);
    for (size_t i = 0; i < drawn.size(); ++i) {
      if (coverage[i] == 0) {
        EXPECT_EQ(drawn[i], behind[i]) << i;
        continue;
      }
      // With transparency 40 and coverage 255 this is 256 - 216 * 255 / 256 = 41, the share of 256
      // that the background keeps.
      const int weight = 256 - static_cast<int>(kInvisible - param.transparency) *
                                   static_cast<int>(coverage[i]) / 256;
      const auto over = [&](int shift) {
        // A background channel of 128 at weight 41 gives 5248, or 20.5 * 256. Bit 7 is set, so the
        // 20 is rounded up to 21 before the entry is added.
        const int product = static_cast<int>((behind[i] >> shift) & 0xFF) * weight;
        const int color = static_cast<int>((entries[i] >> shift) & 0xFF);
        return std::min(255, (product >> 8) + color + ((product >> 7) & 1));
      };
      // Alpha goes through its complement and has no rounding step: a background alpha of 0 at
      // weight 41 gives 255 - (10455 >> 8) = 215.
      const int alpha = 255 - ((255 - static_cast<int>(AlphaOf(behind[i]))) * weight >> 8);
      EXPECT_EQ(drawn[i], PackBgra(over(0), over(8), over(16), alpha)) << i;
    }
  });
}

TEST(ImageDraw, Refusals) {
  const ImageRef image = Row(kImageRgb, 32, {1});
  const PointF two[2] = {};
  OXN_DRAW_CONTEXT context;
  ASSERT_OK(context.SetTarget(image.get()));
  EXPECT_EQ(context.PrepareDraw({.flags = 0x06000000, .image = image.get()}), zamErrGeneral);
  // Coverage needs a mask image, and a 32-bit colour image is not taken as one.
  EXPECT_EQ(context.PrepareDraw({.flags = kDrawCoverage, .image = image.get()}), zamErrGeneral);
  EXPECT_EQ(context.PrepareDraw({.flags = kDrawPolygon, .image = image.get(), .vertices = two}),
            zamErrInvalidParam);
  // After refused preparations there is nothing to draw, and Draw says so instead of using
  // half-set state.
  EXPECT_EQ(context.Draw(), zamErrNotImplemented);
}

TEST(ImageDraw, Placement) {
  const ImageRef source = Row(kImageRgb, 32, {10, 20, 30});
  const auto place = [&](const ESpriteDrawParam& param) {
    Values values = Drawn(Row(kImageRgb, 32, Values(5)), source, param);
    // An opaque draw may write 0xFF into the spare byte, so only the colours are compared.
    for (uint32_t& value : values) value &= kColorMask;
    return values;
  };
  const Rect tail = {1, 0, 99, 99};
  // The rectangle is cut to the image first and what is left is placed at x, so pixel 10 lands in
  // column 0 and not in column 3.
  const Rect overhanging = {-3, 0, 2, 0};
  // Close enough to the identity to be drawn as a plain copy, without resampling.
  const AffineAxes nearly_identity = {1.00001F, 0, 0, 1};
  // Its determinant is 1 * 4 - 2 * 2 = 0, so it cannot be inverted and nothing is drawn.
  const AffineAxes singular = {1, 2, 2, 4};
  EXPECT_EQ(place({.x = -1}), (Values{20, 30, 0, 0, 0}));
  EXPECT_EQ(place({.x = 2, .source_rect = &tail}), (Values{0, 0, 20, 30, 0}));
  EXPECT_EQ(place({.source_rect = &overhanging}), (Values{10, 20, 30, 0, 0}));
  // Fixed-point positions have 16 fraction bits; 0x8000 is one half and rounds up to column 1.
  EXPECT_EQ(place({.flags = kDrawFixedPoint, .x = 0x8000}), (Values{0, 10, 20, 30, 0}));
  EXPECT_EQ(place({.matrix = &nearly_identity}), (Values{10, 20, 30, 0, 0}));
  EXPECT_EQ(place({.matrix = &singular}), Values(5));
  EXPECT_EQ(place({.x = INT32_MAX}), Values(5));

  // The doubled height is what keeps this from being a plain copy. Shifted by half a pixel, column
  // 1 samples halfway between 10 and 20, while columns 0 and 3 fall just outside the source and
  // take its edge pixels.
  const AffineAxes taller = {1, 0, 0, 2};
  EXPECT_EQ(place({.flags = kDrawFixedPoint | kDrawSmooth, .x = 0x8000, .matrix = &taller}),
            (Values{10, 15, 25, 30, 0}));
}

TEST(ImageDraw, RectangleOverTheSourcesCornerLandsAsWhenTransformed) {
  const ImageRef source = Noise(kImageRgb, {3, 2}, 32, 1);
  const Rect overhanging = {-3, -1, 1, 9};
  const auto place = [&](uint32_t flags) {
    Values values = Drawn(CreateImageBuffer(kImageRgb, 5, 3, 32), source,
                          {.flags = flags, .x = 1, .source_rect = &overhanging});
    for (uint32_t& value : values) value &= kColorMask;
    return values;
  };
  const Values upright = place(0);
  // The transform flag sends an upright image through the sampling path. At y = 0 that path keeps
  // its first line, so both results can be compared whole.
  EXPECT_EQ(upright, place(kDrawTransformed));
  EXPECT_EQ(upright[1], GetImagePixel(*source, 0, 0) & kColorMask);
}

// The sampled path fills spans from the polygon scan converter, which leaves out a line lying
// exactly on the top edge unless it is the top of the clip. At y = 0 all three lines appear; at y
// = 1 the first one is missing.
TEST(ImageDraw, SampledImageLosesItsFirstLineExceptAtTheTopOfTheClip) {
  const ImageRef source = Noise(kImageRgb, {2, 3}, 32, 1);
  const ImageRef target = CreateImageBuffer(kImageRgb, 5, 4, 32);
  Drawn(target, source, {.flags = kDrawTransformed});
  Drawn(target, source, {.flags = kDrawTransformed, .x = 3, .y = 1});
  EXPECT_EQ(Picture(*target), (Lines{"##...", "##...", "##.##", "...##"}));
}

TEST(ImageDraw, DepthTest) {
  // Depths are stored as the bit pattern of a float in a 32-bit pixel.
  const auto bits = [](float z) { return std::bit_cast<uint32_t>(z); };
  const ImageRef source = Row(kImageRgba, 32, {0xFF000080, 0xFF000080, 0xFF000080, 0x80000080});
  const ImageRef depth = Row(kImageZBuffer, 32, {bits(1), bits(2), bits(3), bits(3)});
  const auto draw = [&](uint32_t flags, uint32_t transparency, float z) {
    return Drawn(Row(kImageRgba, 32, Values(4)), source,
                 {.flags = kDrawDepthTest | flags, .transparency = transparency, .z = z},
                 depth.get());
  };
  // A pixel passes when its z is not greater than the stored depth, so equality at 2 passes. The
  // last pixel is drawn, but its alpha is below 0xFF, so its depth stays at 3.
  EXPECT_EQ(draw(0, 0, 2), (Values{0, 0xFF000080, 0xFF000080, 0x80000080}));
  EXPECT_EQ(ValuesOf(*depth), (Values{bits(1), bits(2), bits(2), bits(3)}));

  // A faded pixel hides nothing behind it, with or without an effect.
  EXPECT_EQ(draw(kEffectAddColor, 128, 1.5F)[1], 0x7F000040U);
  EXPECT_EQ(GetImagePixel(*depth, 1, 0), bits(2));
  // Cross-fading does write depth, even for faded and half-transparent pixels. The depth image is
  // carried over from the draws above, so the order of these three draws matters.
  draw(kModeCrossFade, 128, 1.5F);
  EXPECT_EQ(ValuesOf(*depth), (Values{bits(1), bits(1.5F), bits(1.5F), bits(1.5F)}));
}

TEST(ImageDraw, OntoItself) {
  for (const uint32_t transparency : {0U, 100U}) {
    for (const int32_t shift : {-1, 1}) {
      const ImageRef image = Noise(kImageRgb, {20, 6}, 32, 1);
      const ESpriteDrawParam param = {.x = shift, .y = shift, .transparency = transparency};
      // Drawn into a copy first, because the second draw overwrites its own source. Shifts both
      // ways make source and target overlap in either direction, and the result must be as if the
      // source had been read beforehand.
      const Values expected = Drawn(CopyImageBuffer(*image), image, param);
      EXPECT_EQ(Drawn(image, image, param), expected);
    }
  }
}

TEST(ImageDraw, PackedImagesAndShortPalettes) {
  EXPECT_EQ(Drawn(Row(kImageGrey, 1, Values(6)), Row(kImageGrey, 1, {1, 0, 1}), {.x = 2}),
            (Values{0, 0, 1, 0, 1, 0}));
  // Two 4-bit pixels share a byte, so writing the middle one must keep its neighbour's half.
  EXPECT_EQ(Drawn(Row(kImageRgb, 4, {9, 9, 9}), Row(kImageRgb, 24, {0x030303}), {.x = 1}),
            (Values{9, 3, 9}));

  const ImageRef source = Row(kImageRgb | kImagePalette, 8, {1, 200});
  std::vector<Pixel> palette = {0, 0x123456};
  source->palette = palette;
  // Index 200 lies past the two-entry palette and is read as black.
  EXPECT_EQ(Drawn(Row(kImageRgb, 24, {7, 7}), source, {}), (Values{0x123456, 0}));
}

}  // namespace
}  // namespace pimora::test
