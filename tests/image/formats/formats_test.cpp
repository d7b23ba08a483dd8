/*
 * Checks the PSD, bitmap and icon code and the reduction to a palette, all in memory. Some tests
 * spell out the bytes of a file and compare the decoded pixels exactly; others write a file,
 * rewind it and read it back. The expected values follow from the inputs by hand arithmetic, so a
 * changed constant in an input usually needs a new expectation as well. No state passes from one
 * test to the next.
 */
#include <gmock/gmock.h>

#include "base/io/binary_writer.h"
#include "image/formats/bitmap_file.h"
#include "image/formats/color_decreaser.h"
#include "image/formats/extended_bitmap.h"
#include "image/formats/icon_file.h"
#include "image/formats/psd_file.h"
#include "image/holder/pictures.h"

namespace pimora::test {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ElementsAre;

TEST(PsdFile, PacksRows) {
  const Bytes row = {0x41, 0x41, 0x41, 0x42, 0x43};
  Bytes packed(5);
  EXPECT_EQ(PSD::File::PackRow(packed, row), 5U);
  // In PackBits, 0xFE is -2 and repeats the next byte 1 + 2 = 3 times, while 0x01 announces two
  // literal bytes.
  EXPECT_THAT(packed, ElementsAre(0xFE, 0x41, 0x01, 0x42, 0x43));
  // The run takes two bytes, and the literals with their count need three more, which four bytes
  // cannot hold. Packing stops after the run and returns 2.
  EXPECT_EQ(PSD::File::PackRow(std::span(packed).first(4), row), 2U);

  Bytes cut(4);
  // Three bytes from the run and one literal fill the row, so the last literal, 0x43, is dropped
  // without overrunning `cut`.
  EXPECT_EQ(PSD::File::UnpackRow(cut, packed), 4U);
  EXPECT_THAT(cut, ElementsAre(0x41, 0x41, 0x41, 0x42));
}

TEST(PsdFile, KeepsLayersAndComposesThem) {
  const ImageRef base = MakeGradient(kImageRgb, 32, {300, 13});
  const ImageRef shade = CreateImageBuffer(kImageRgba, 3, 2, 32);
  ASSERT_OK(FillImageBuffer(*shade, 0xFF808080));
  EMemoryFile file;
  PSD::File document;
  ASSERT_OK(document.Create(file, base.get()));
  ASSERT_OK(document.AddLayer(base.get(), "odd"));
  ASSERT_OK(document.AddLayer(shade.get(), {}, {-1, 4}, 0, "mul "));
  ASSERT_OK(document.AddLayer(shade.get(), {}, {10, 0}, 64));
  ASSERT_OK(document.Write());

  ASSERT_OK(document.Open(Rewound(file)));
  PSD::LayerInfo layer;
  ASSERT_OK(document.GetLayerInfo(layer, 2));
  // The layer was added without a name; the default one counts from 1, while the index 2 counts
  // from 0.
  EXPECT_EQ(layer.name, "Layer 3");
  EXPECT_EQ(layer.area, (Box{10, 0, 3, 2}));
  EXPECT_EQ(layer.transparency, 64U);

  PIXMediaLoader loaded;
  ASSERT_OK(loaded.ReadPSDFile(Rewound(file)));
  // The multiplied layer starts at (-1, 4) and is 3 x 2, so (1, 5) is its last pixel: 200 * 128 /
  // 255 = 100.
  EXPECT_NEAR(RedOf(GetImagePixel(*loaded.GetImage(), 1, 5)), 100, 1);
  // Transparency 64 leaves an opacity of 191, so red moves from 200 towards 128: 200 - 72 * 191 /
  // 255 = 146.
  EXPECT_NEAR(RedOf(GetImagePixel(*loaded.GetImage(), 10, 0)), 146, 1);
  // Given a layer count, the reader returns layers as separate frames, so frame 0 is the plain
  // base and not the composed picture.
  ASSERT_OK(loaded.ReadPSDFile(Rewound(file), 0, 0, /*layer_count=*/2));
  EXPECT_EQ(loaded.GetFrameCount(), 2U);
  EXPECT_EQ(Difference(loaded.GetFrameImage(0), base.get()), 0);
}

// One 3 x 1 layer at x = 5, with a mask over x = 4 ... 6 and a negative layer count.
TEST(PsdFile, AppliesAUserMask) {
  Bytes bytes;
  BinaryWriter out(bytes);
  // PSD numbers are big-endian, so a 32-bit field is written as two words with the high half
  // first: 0, 5 is 5.
  const auto words = [&](std::initializer_list<int> values) {
    for (const int value : values) out.WriteBig(static_cast<int16_t>(value));
  };
  out.WriteText("8BPS");
  words({1, 0, 0, 0, 3, 0, 1, 0, 8, 8, 3, 0, 0, 0, 0, 0, 999, 0, 995, -1});
  words({0, 0, 0, 5, 0, 1, 0, 8, 5, -1, 0, 5, 0, 0, 5, 1, 0, 5, 2, 0, 5, -2, 0, 5});
  out.WriteText("8BIMnorm");
  words({0xFF00, 0, 0, 30, 0, 20, 0, 0, 0, 4, 0, 1, 0, 7, 0, 0, 0, 0, 0});
  // These are the alpha, red, green and blue channels: a raw compression word, then one value
  // repeated for the three pixels.
  for (const uint8_t value : {200, 1, 2, 3}) out.WriteBytes(Bytes{0, 0, value, value, value});
  // The mask covers x = 4 to 6 and the layer x = 5 to 7. Alpha 200 thus meets 255, then 127, which
  // gives 100 (0x64), then the default 0 outside the mask.
  out.WriteBytes(Bytes{0, 0, 9, 255, 127});

  EMemoryFile file(bytes);
  PSD::File document;
  PIXImage layer;
  ASSERT_OK(document.Open(file));
  ASSERT_OK(document.ReadLayerImage(layer, 0));
  const auto pixel = [&](int x) { return GetImagePixel(*layer.GetImage(), x, 0); };
  EXPECT_THAT((std::vector{pixel(0), pixel(1), pixel(2)}),
              ElementsAre(0xC8010203, 0x64010203, 0x00010203));
}

TEST(ExtendedBitmap, FollowsRunsLiteralsAndMoves) {
  Bytes file;
  BinaryWriter out(file);
  BitmapFileHeader().Write(out);
  BitmapInfoHeader{.width = 4,
                   .height = 3,
                   .bit_count = 4,
                   .compression = BitmapInfoHeader::kRunLength4,
                   .colors_used = 1}
      .Write(out);
  out.WriteU32(0);
  // The run of nine is clipped to the four pixels of the bottom row. After the end of that line,
  // the move goes one right and one up, so the literals 3, 4, 5 start at x = 1 of the top row. The
  // skipped pixels stay 0.
  out.WriteBytes(Bytes{9, 0x12, 0, 0, 0, 2, 1, 1, 0, 3, 0x34, 0x50, 0, 1});
  EXPECT_THAT(DecodeBitmapFile(file).value().pixels,
              ElementsAre(0, 3, 4, 5, 0, 0, 0, 0, 1, 2, 1, 2));
}

TEST(IconFile, ImportsABitmapAndWritesItsDirectory) {
  EMemoryFile bitmap;
  ASSERT_OK(WritePlainBitmap(bitmap, *MakeGradient(kIndexed, 4, {256, 2}), 0));
  EWin32IconFile icons;
  ASSERT_OK(icons.ReadIconFile(Rewound(bitmap)));
  // Header, 16 palette entries, two rows of 256 pixels at 4 bits, and two rows of a 1-bit mask:
  // 424 bytes.
  constexpr size_t kImageSize = 40 + 16 * 4 + 2 * 128 + 2 * 32;
  EXPECT_EQ(icons.GetIconImageSize(0), kImageSize);
  icons.AddIconImage(Bytes(100, 7));
  EMemoryFile file;
  ASSERT_OK(icons.WriteIconFile(file, EWin32IconFile::kCursor));

  ASSERT_OK(icons.ReadIconFile(Rewound(file)));
  const EWin32IconFile::Entry& first = *icons.GetIconEntry(0);
  // A directory entry has one byte for the width, so 256 is stored as 0.
  EXPECT_THAT((Bytes{first.width, first.height, first.color_count}), ElementsAre(0, 2, 16));
  // The 6-byte header and two 16-byte entries put the first image at 38, and the second right
  // behind it.
  EXPECT_EQ(icons.GetIconEntry(1)->offset, 38 + kImageSize);

  EMemoryFile cut;
  // The first image ends at 38 + 424 = 462, so a cut at 450 leaves even that one incomplete.
  cut.Open(file.GetBytes().first(450));
  EXPECT_EQ(std::u16string(icons.ReadIconFile(cut).Text()),
            u"画像データの読み込みに失敗しました。");
}

TEST(ColorDecreaser, StaysCloseToTheSource) {
  using Decreaser = PIXColorDecreaser;
  const struct {
    uint32_t options;
    uint32_t color_count;
    int tolerance;
  } cases[] = {{0, 0, 24}, {0, 64, 60}, {Decreaser::kSpreadMethod, 0, 96}, {0, 12, 200}};
  const ImageRef source = MakeGradient(kImageRgb, 24, {80, 60});
  for (const auto [options, color_count, tolerance] : cases) {
    const ImageRef result = CreateImageBuffer(kIndexed, 80, 60, 8);
    ASSERT_OK(Decreaser().Decrease({result.get(), source.get(), options, color_count}));
    // A colour count of 0 asks for the full 256 entries of an 8-bit palette.
    EXPECT_EQ(result->palette.size(), color_count ? color_count : 256);
    EXPECT_LE(Difference(result.get(), source.get()), tolerance) << options << ' ' << color_count;
  }
}

TEST(ColorDecreaser, DiffusesErrorAndReservesATransparentEntry) {
  const ImageRef source = CreateImageBuffer(kImageRgba, 32, 32, 32);
  ASSERT_OK(FillImageBuffer(*source, 0xFF808080));
  SetImagePixel(*source, 5, 5, 0x0F000000);
  const ImageRef result = CreateImageBuffer(kIndexed, 32, 32, 4);
  ASSERT_OK(PIXColorDecreaser().Decrease(
      {result.get(), source.get(),
       PIXColorDecreaser::kErrorDiffusion | PIXColorDecreaser::kTransparencyFromAlpha, 9}));
  // Of the nine entries, the last is set aside for transparency, and the pixel with alpha 15 must
  // land on it.
  EXPECT_EQ(result->transparent_index, 8U);
  EXPECT_EQ(GetImagePixel(*result, 5, 5), 8U);

  int green = 0;
  for (int i = 0; i < 1024; ++i) green += GreenOf(result->palette[result->Line(i / 32)[i % 32]]);
  // Only the cube's corners are left, and without diffusion every pixel would be white.
  EXPECT_NEAR(green / 1024, 160, 32);
}

}  // namespace
}  // namespace pimora::test
