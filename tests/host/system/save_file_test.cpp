/*
 * Writes saves that begin with a thumbnail and reads them back in two ways: as a picture, with an
 * outside tool, and as a save, through the same RTMFile. Save writes the thumbnail before the
 * object, which is what lets the file pass for a bitmap, and then reopens it for the checks. The
 * last test overwrites sizes inside such a file and expects loading to fail.
 */
#include <gtest/gtest.h>

#include "base/io/memory_file.h"
#include "host/graphics/picture_source.h"
#include "host/system/files/file.h"
#include "script/vm/context.h"
#include "support/printers.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

// Red above blue.
class Flag final : public PictureSource {
 public:
  // The colours differ between top and bottom, so a bitmap stored upside down would report them
  // swapped.
  ImageRef CapturePicture() override {
    ImageRef image = CreateImageBuffer(kImageRgb, 64, 48, 32);
    for (int y = 0; y < image->height; ++y) {
      std::fill_n(reinterpret_cast<Pixel*>(image->Line(y)), image->width, y < 24 ? 0xFF0000 : 0xFF);
    }
    return image;
  }
};

class SaveFile : public testing::Test {
 protected:
  void Save(int32_t width, int32_t height) {
    Flag flag;
    RTMInteger score(1200);
    RTMString title(u"title");
    ASSERT_OK(file_.OpenFile(scratch_.WidePath("slot.sav"), kCreateForUpdate, nullptr));
    ASSERT_OK(file_.SaveThumbnailImage(flag, width, height));
    ASSERT_OK(file_.SaveObject(score, &title, context_));
    // Others see a new save over an old one once it is closed.
    ASSERT_OK(file_.OpenFile(scratch_.WidePath("slot.sav"), kOpenForUpdate, nullptr));
  }

  // Its size, and the colours of its top-left and bottom-right pixels.
  std::string DescribeAsBitmap() {
    // The save's data follows the bitmap, so convert is told not to mind the file's length.
    return RunCommand(
               "convert -quiet -define bmp:ignore-filesize=true bmp:" + scratch_.Path("slot.sav") +
               " -alpha off -format '%wx%h %[hex:p{0,0}] %[hex:p{w-1,h-1}]' info:")
        .output;
  }

  ScratchDirectory scratch_;
  RTMContext context_;
  RTMFile file_;
};

TEST_F(SaveFile, IsAnUprightBitmapWithTheSaveBehindIt) {
  // A width of 0 gives the picture its own size, whatever the height.
  Save(0, 5);
  EXPECT_EQ(DescribeAsBitmap(), "64x48 FF0000 0000FF");
  Save(20, 15);
  EXPECT_EQ(DescribeAsBitmap(), "20x15 FF0000 0000FF");

  ValuePtr value;
  // Reading the title must leave the file fit for loading the object next.
  ASSERT_OK(file_.LoadContextTitle(value, context_));
  EXPECT_EQ(As<RTMString>(value.get())->View(), u"title");
  ASSERT_OK(file_.LoadObject(value, context_));
  EXPECT_EQ(As<RTMInteger>(value.get())->Value(), 1200);
}

TEST_F(SaveFile, FalseSizesAreRefused) {
  // The headers take 14 + 40 bytes, and the single pixel's 3 bytes are padded to 4.
  constexpr int kBitmapSize = 54 + 4;
  // Behind the container's header, the title record and the body's record header.
  constexpr int kBodyLength = kBitmapSize + 64 + (16 + 19) + 16;
  // Offset 2 is the bitmap header's own file size.
  const std::pair<int, ZAMError> cases[] = {{2, zamErrGeneral},
                                            {kBodyLength, u"ファイルの展開に失敗しました。"}};
  for (const auto& [offset, error] : cases) {
    // Each case starts from a fresh save, as the one before damaged the file.
    Save(1, 1);
    // This is about 768 MiB, far more than the file holds.
    RTMInteger size(0x3000'0000);
    file_.Seek(offset);
    file_.WriteFromObject(size, 4);
    file_.Seek(0);
    ValuePtr value;
    EXPECT_EQ(std::u16string_view(file_.LoadObject(value, context_).Text()), error.Text());
    // A failed load puts the position back to where it began.
    EXPECT_EQ(file_.GetPosition(), 0);
  }
}

}  // namespace
}  // namespace pimora::test
