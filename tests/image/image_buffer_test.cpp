/*
 * Checks the geometry, ownership and clipping of image buffers, and then how a device context
 * shows them. Images come from CreateImageBuffer or from the helpers in raster/test_images.h, and
 * are read back as values, as a picture of marked pixels, or as raw bytes where packing matters.
 * An image lives as long as some ImageRef or reference image still holds it, so the ownership test
 * drops the holders one by one and counts hook calls. FlipImageBuffer turns the line order round
 * through the sign of the pitch, which both the copy test and the device context test build on.
 */
#include "image/image_buffer.h"

#include "image/device_context.h"
#include "raster/test_images.h"

namespace pimora::test {
namespace {

struct CountingHook : ImageReleaseHook {
  void OnImageReleased(PIXImageBuffer&) override { ++releases; }
  int releases = 0;
};

TEST(ImageBuffer, Layout) {
  // A width or height below one is raised to one, so zero and negative sizes still give a usable
  // image.
  EXPECT_EQ(CreateImageBuffer(kImageRgb, 0, -5, 32)->Dimensions(), (Size{1, 1}));
  // Lines are padded to a multiple of 16 bytes: 641 bytes become 41 * 16 = 656.
  EXPECT_EQ(CreateImageBuffer(kImageGrey, 641, 1, 8)->pitch, 656);
  // Grey palettes hold the index itself in each channel, not a ramp stretched to white, so entry 1
  // of a 1-bit image is nearly black.
  EXPECT_EQ(CreateImageBuffer(kImageGrey, 1, 1, 1)->palette[1], 0x010101U);

  const ImageRef image = CreateImageBuffer(kImageRgb | kImageDoubleWidth, 320, 480, 32);
  // A double-width line holds two images side by side: 2 * 320 pixels * 4 bytes = 2560, with the
  // second half starting 1280 bytes in.
  EXPECT_EQ(image->pitch, 2560);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(image->first_line) % 16, 0U);
  EXPECT_EQ(GetSecondHalfImageView(*image)->first_line, image->first_line + 1280);

  EXPECT_FALSE(CreateImageBuffer(kImageRgb, INT32_MAX, 1, 32));
  // Here one line of 2^28 bytes still fits an int32_t, and it is the product with the height,
  // about 2^59 bytes, that has to be refused.
  EXPECT_FALSE(CreateImageBuffer(kImageRgb, 1 << 26, INT32_MAX, 32));
}

TEST(ImageBuffer, LivesUntilItsLastHolderOrReferenceGoes) {
  CountingHook hook;
  CountingHook detached;
  ImageRef image = CreateImageBuffer(kImageRgb, 4, 4, 32);
  detached.AttachImageBuffer(image.get());
  hook.AttachImageBuffer(image.get());
  // Detaching leaves the other hook in place, so only `hook` may count the release at the end.
  detached.DetachImageBuffer();

  // A plain copy of the structure is not a holder, and releasing through it must fail without
  // touching the real image.
  const PIXImageBuffer view = *image;
  EXPECT_EQ(ReleaseImageBuffer(&view), zamErrGeneral);

  ImageRef second = ImageRef::Share(image.get());
  // The reference keeps the pixels of `image` alive by itself, which is why the hook stays silent
  // until `part` goes too.
  ImageRef part = CreateImageBufferReference(*image, nullptr);
  image = nullptr;
  second = nullptr;
  EXPECT_EQ(hook.releases, 0);
  part = nullptr;
  EXPECT_EQ(hook.releases, 1);
  EXPECT_EQ(detached.releases, 0);
}

TEST(ImageBuffer, FillingAReferenceLeavesItsNeighboursAlone) {
  for (const int32_t bits : {8, 16, 24, 32}) {
    const ImageRef image = CreateImageBuffer(kImageRgb, 5, 3, bits);
    const Rect rect = {1, 1, 3, 7};
    ASSERT_OK(
        FillImageBuffer(*CreateImageBufferReference(*image, &rect, kCreateSharedPixels), ~0U));
    EXPECT_EQ(Picture(*image), (std::vector<std::string>{".....", ".###.", ".###."})) << bits;
  }
}

TEST(ImageBuffer, CopyKeepsEverythingThatGivesPixelsTheirMeaning) {
  constexpr uint32_t kFormat =
      kImageRgb | kImagePalette | kImageTransparentIndex | kImageDoubleWidth;
  const ImageRef image = Noise(kFormat, {6, 3}, 4, 1);
  image->transparent_index = GetImagePixel(*image, 0, 0);
  SetImagePixel(*GetSecondHalfImageView(*image), 5, 2, 9);
  FlipImageBuffer(*image);

  const ImageRef copy = CopyImageBuffer(*image);
  EXPECT_LT(copy->pitch, 0);
  EXPECT_EQ(copy->transparent_index, image->transparent_index);
  EXPECT_TRUE(std::ranges::equal(copy->palette, image->palette));
  EXPECT_EQ(ValuesOf(*copy), ValuesOf(*image));
  EXPECT_EQ(GetImagePixel(*GetSecondHalfImageView(*copy), 5, 0), 9U);
}

TEST(ImageBuffer, ReferenceToAPaletteImageIsAConvertedCopy) {
  // Index 0 is the transparent one and becomes a zero pixel, while index 2 becomes its palette
  // colour with full alpha.
  const ImageRef image = Row(kImageRgb | kImagePalette | kImageTransparentIndex, 8, {0, 2});
  const ImageRef copy = CreateImageBufferReference(*image, nullptr);
  EXPECT_EQ(copy->format, kImageRgba);
  EXPECT_EQ(ValuesOf(*copy), (Values{0, 0xFF020202}));
}

TEST(ImageBuffer, PackedPixelsStartAtTheTopOfAByte) {
  // Pixel 2 takes the high half of the second byte, and 0x1B is cut to its low four bits, giving
  // 0xAB.
  EXPECT_EQ(Row(kImageGrey, 4, {0, 0, 0xA, 0x1B})->first_line[1], 0xAB);
  const ImageRef bits = Row(kImageGrey, 1, {1, 0, 1});
  EXPECT_EQ(bits->first_line[0], 0xA0);
  EXPECT_FALSE(SetImagePixel(*bits, 3, 0, 1));
  EXPECT_EQ(GetImagePixel(*bits, -1, 0), 0U);
}

TEST(ImageBuffer, Clipping) {
  const ImageRef image = CreateImageBuffer(kImageRgb, 100, 100, 32);
  EXPECT_EQ(CreateSubImage(*image, {-10, -10, 20, 20})->Dimensions(), (Size{10, 10}));
  // Left plus width would overflow an int32_t here, yet the result must simply stop at the right
  // edge, 10 pixels on.
  EXPECT_EQ(CreateSubImage(*image, {90, 0, INT32_MAX, 1})->width, 10);
  EXPECT_FALSE(CreateSubImage(*image, {101, 0, 5, 5}));

  const Rect clip = {10, 10, 19, 19};
  const Rect part = {2, 3, 500, 500};
  const Size size = {8, 100};
  EXPECT_EQ(ClipImageRectangle(&clip, &part, {8, 15}, &size), (Box{4, 3, 4, 5}));
  EXPECT_FALSE(ClipImageRectangle(&clip, &part, {INT32_MIN, 15}, &size));
}

TEST(DeviceContext, ShowsANegativePitchUprightAndAPositiveOneUpsideDown) {
  const ImageRef screen = CreateImageBuffer(kImageRgb, 4, 2, 32, kCreateDeviceImage);
  FlipImageBuffer(*screen);
  const ImageRef image = CreateImageBuffer(kImageRgb, 1, 2, 32);
  EXPECT_EQ(GetImageBufferDC(*image), nullptr);

  SetImagePixel(*image, 0, 0, 0xFF);
  ASSERT_OK(DrawImageBufferToDC(*GetImageBufferDC(*screen), *image, {0, 0}));
  FlipImageBuffer(*image);
  SetImagePixel(*image, 0, 0, 0xFF);
  SetImagePixel(*image, 0, 1, 0);
  const Size stretched = {2, 2};
  ASSERT_OK(DrawImageBufferToDC(*GetImageBufferDC(*screen), *image, {2, 0}, &stretched));
  EXPECT_EQ(Picture(*screen), (std::vector<std::string>{"..##", "#..."}));
}

}  // namespace
}  // namespace pimora::test
