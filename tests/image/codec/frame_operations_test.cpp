/*
 * Runs the whole-frame operations on images a few pixels in size and compares them with results
 * worked out by hand. Row builds an image from a list of pixels and ReadRow turns one of its lines
 * back into a list. Most of the operations change their first argument, so the steps within a test
 * build on each other and cannot be reordered.
 */
#include "image/codec/frame_operations.h"

#include <gtest/gtest.h>

#include "support/printers.h"
#include "test_pictures.h"

namespace pimora::test {
namespace {

using Pixels = std::vector<uint32_t>;

// Each line repeats the same pixels, so vertical smoothing has no effect until a test changes one.
ImageRef Row(const Pixels& pixels, int bits = 32, uint32_t format = kImageRgb, int height = 1) {
  ImageRef image = CreateImageBuffer(format, static_cast<int>(pixels.size()), height, bits);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < image->width; ++x) SetImagePixel(*image, x, y, pixels[x]);
  }
  return image;
}

Pixels ReadRow(const ImageRef& image, int y = 0) {
  Pixels pixels;
  for (int x = 0; x < image->width; ++x) pixels.push_back(GetImagePixel(*image, x, y));
  return pixels;
}

TEST(FrameOperations, CombineBytesAndSpareTheFourthAcrossDepths) {
  const ImageRef image = Row({0xAA000000, 0xBB000000});
  ASSERT_EQ(CopyFrameImage(*image, *Row({0xFF0110, 0x040506}, 24)), zamErrSuccess);
  EXPECT_EQ(ReadRow(image), (Pixels{0xAAFF0110, 0xBB040506}));
  // Means round down, so 1 and 2 give 1. Between two 32-bit images the fourth byte takes part:
  // 0xAA and 0 give 0x55.
  ASSERT_EQ(AverageFrameImages(*image, *image, *Row({0x00FF0220, 0xBB040506})), zamErrSuccess);
  EXPECT_EQ(ReadRow(image), (Pixels{0x55FF0118, 0xBB040506}));
  ASSERT_EQ(AddFrameImage(*image, *Row({0x01020000, 0})), zamErrSuccess);
  ASSERT_EQ(SubtractFrameImage(*image, *Row({0, 0x07})), zamErrSuccess);
  // Bytes wrap without a carry into their neighbour: 0xFF + 2 is 1, and 6 - 7 is 0xFF.
  EXPECT_EQ(ReadRow(image), (Pixels{0x56010118, 0xBB0405FF}));

  const ImageRef residual = Row({0x00FF85}, 24);
  // A residual byte is centred on 128: (0x85 - 128) * 2 + 0x10 = 0x1A. The other two bytes are
  // clamped to 0 and 255.
  ASSERT_EQ(AddDoubledResidual(*residual, *Row({0x101010}, 24)), zamErrSuccess);
  EXPECT_EQ(ReadRow(residual), (Pixels{0x00FF1A}));
}

TEST(FrameOperations, RefuseOtherSizesAndDepths) {
  const ImageRef image = Row({1, 2});
  for (const ImageRef& other : {Row({1}), Row({1, 2}, 8)}) {
    EXPECT_EQ(CopyFrameImage(*image, *other), zamErrGeneral);
    EXPECT_EQ(AddFrameImage(*image, *other), zamErrGeneral);
    // The measures return numbers, not errors, so a mismatch appears as a large difference.
    EXPECT_EQ(MeasureFrameChange(*image, *other), 512);
    EXPECT_EQ(SumAbsoluteDifferences(*image, *other), 0x7FFFFFFF);
  }
}

TEST(FrameOperations, MeasuresCountAlphaOnlyWhereThereIsOne) {
  const ImageRef reference = Row({13, 0});
  for (const uint32_t format : {kImageRgb, kImageRgba}) {
    const ImageRef image = Row({10, 0x40000009}, 32, format);
    // This must come first, since MeasureFrameChange replaces the image by half the differences:
    // (10 - 13) / 2 becomes -1, stored as 0xFF.
    EXPECT_EQ(SumAbsoluteDifferences(*image, *reference), format == kImageRgba ? 76 : 12);
    EXPECT_EQ(MeasureFrameChange(*image, *reference), format == kImageRgba ? 64 : 12);
    EXPECT_EQ(ReadRow(image), (Pixels{0xFF, 0x20000004}));
  }
}

TEST(FrameOperations, SmoothingRoundsByWidthAndKeepsToItsRuns) {
  const ImageRef odd = Row({0, 255, 0}, 32, kImageRgb, 2);
  const ImageRef even = Row({0, 255, 0, 0}, 32, kImageRgb, 3);
  SetImagePixel(*even, 3, 0, 200);
  ASSERT_EQ(SmoothFrameImage(*odd), zamErrSuccess);
  ASSERT_EQ(SmoothFrameImage(*even), zamErrSuccess);
  // The weights are 1, 2, 1, so the middle is 127.5, which goes down for an odd width and up for
  // an even one. In the even image the third pixel is 76.25 and becomes 77.
  EXPECT_EQ(ReadRow(odd), (Pixels{0, 127, 0}));
  EXPECT_EQ(ReadRow(even, 1), (Pixels{0, 128, 77, 50}));

  Pixels stripes(40);
  for (size_t x = 1; x < stripes.size(); x += 2) stripes[x] = 200;
  const ImageRef image = Row(stripes, 32, kImageRgb, 3);
  const uint8_t modes[] = {0, 1, 0};
  ASSERT_EQ(SmoothFrameImage(*image, {}, modes), zamErrSuccess);
  // The mode of 1 leaves pixels 16 to 31 alone. The runs on either side keep their own end pixels,
  // here 0, 15, 32 and 39.
  std::fill(&stripes[1], &stripes[15], 100);
  std::fill(&stripes[33], &stripes[39], 100);
  EXPECT_EQ(ReadRow(image, 1), stripes);
}

}  // namespace
}  // namespace pimora::test
