/*
 * Exercises image holders and frame lists: who owns a buffer, what survives a save and a load, and
 * how a sequence picks the current frame. Pictures come from MakeGradient or MakeClip and go
 * through a memory file that is rewound before loading. Difference then compares them as drawn, so
 * format, sequence and timing need checks of their own. The reference file test works in a scratch
 * folder instead, because there the name of a file decides the result.
 */
#include <gmock/gmock.h>

#include "base/io/raw_file.h"
#include "image/codec/encoder_parameters.h"
#include "image/holder/pictures.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

using testing::ElementsAre;

std::u16string TextOf(ZAMError error) { return error.Text(); }

// Raises the caller's flag when it is destroyed. The test below never deletes the watcher it makes
// with `new`, so that flag can rise only if releasing the buffer destroys what is attached to it.
struct Watcher : PIXImageBufferInterface {
  Watcher(PIXImageBuffer* buffer, bool& flag) : released(flag) { AttachImageBuffer(buffer); }
  ~Watcher() override { released = true; }
  // Refers to the caller's variable, which has to outlive the watcher.
  bool& released;
};

TEST(ImageHolder, ReleasesOnlyWhatItOwns) {
  bool created_released = false;
  bool attached_released = false;
  const ImageRef attached = MakeGradient(kImageRgb, 32);
  PIXImage holder;
  new Watcher(holder.CreateImage(kImageRgb, 4, 4, 32), created_released);
  // Declared after `attached`, so it is destroyed first, while the buffer it watches still exists.
  const Watcher watcher(attached.get(), attached_released);

  // Attaching replaces the picture that the holder created, and deleting then lets go of the
  // attached one. The holder's own buffer must be gone by then, and the caller's must not.
  holder.AttachImage(attached.get());
  holder.DeleteImage();
  EXPECT_TRUE(created_released);
  EXPECT_FALSE(attached_released);

  holder.CopyImage(*attached);
  // The source is the very buffer being replaced, so it has to stay alive until the copy is done.
  holder.CopyImage(*holder.GetImage());
  const Rect part = {2, 1, 5, 3};
  // The new image is a view into the holder's current one, so replacing that one must not free the
  // pixels. Pixel (0, 0) of the view is (2, 1) of the source.
  holder.CreateImageReference(holder.GetImage(), &part);
  EXPECT_EQ(GetImagePixel(*holder.GetImage(), 0, 0), GetImagePixel(*attached, 2, 1));
}

TEST(ImageHolder, SavesAndLoadsEveryKindOfImageExactly) {
  const std::pair<uint32_t, int> kinds[] = {
      {kImageRgb, 24}, {kImageRgba, 32}, {kImageGrey, 8}, {kKeyed, 8}};
  for (const auto& [format, bits] : kinds) {
    for (const auto coder : {ImageCoder::kGamma, ImageCoder::kHuffman, ImageCoder::kArithmetic}) {
      SCOPED_TRACE(format);
      PIXImage saved;
      saved.CopyImage(*MakeGradient(format, bits));
      EMemoryFile file;
      ASSERT_OK(saved.SaveImage(file, coder));
      PIXImage loaded;
      ASSERT_OK(loaded.LoadImage(Rewound(file)));
      EXPECT_EQ(loaded.GetImage()->format, format);
      // A negative pitch means that the lines are stored bottom up, as MakeGradient lays them out
      // too.
      EXPECT_LT(loaded.GetImage()->pitch, 0);
      EXPECT_EQ(Difference(loaded.GetImage(), saved.GetImage()), 0);
    }
  }
}

TEST(ImageHolder, SavesLossyImagesAndStereoPairs) {
  PIXImage saved;
  PIXImage loaded;
  saved.CopyImage(*MakeGradient(kImageRgb, 32, {40, 33}));
  EMemoryFile lossy;
  const TOVAKEncodeParameters parameters;
  ASSERT_OK(saved.SaveImage(lossy, ImageCoder::kGamma, 0, &parameters));
  ASSERT_OK(loaded.LoadImage(Rewound(lossy)));
  EXPECT_LT(Difference(loaded.GetImage(), saved.GetImage()), 16);

  FlipImageBuffer(*saved.CreateImage(kImageRgba | kImageDoubleWidth, 9, 5, 32));
  // (8, 1) lies in the last column of the second half, so the mark is lost if only the first half
  // is saved or the halves are mixed up.
  SetImagePixel(*GetSecondHalfImageView(*saved.GetImage()), 8, 1, 0xFF123456);
  EMemoryFile pair;
  ASSERT_OK(saved.SaveImage(pair));
  ASSERT_OK(loaded.LoadImage(Rewound(pair)));
  EXPECT_EQ(loaded.GetWidth(), 9);
  EXPECT_EQ(GetImagePixel(*GetSecondHalfImageView(*loaded.GetImage()), 8, 1), 0xFF123456);
}

TEST(ImageHolder, FitsABoxAndReportsProgress) {
  PIXImage image;
  image.CopyImage(*MakeGradient(kImageRgb, 32, {67, 35}));
  EMemoryFile file;
  ASSERT_OK(image.SaveImage(file));

  const auto fitted = [&](Size box, uint32_t options) {
    Size full;
    EXPECT_OK(image.LoadImageToFit(Rewound(file), box, options, &full));
    EXPECT_EQ(full, (Size{67, 35}));
    // MakeGradient gives every pixel of an opaque picture red 200, so averaging during reduction
    // must not change it.
    EXPECT_EQ(RedOf(GetImagePixel(*image.GetImage(), 1, 1)), 200);
    return image.GetImage()->Dimensions();
  };
  EXPECT_EQ(fitted({100, 100}, 0), (Size{67, 35}));
  // Without kFitScaleDown the sides are divided by 8 and rounded down; a quarter, 16 x 8, would
  // still be too wide. With it, the next case fills the box: 35 * 40 / 67 rounds to 21.
  EXPECT_EQ(fitted({10, 10}, PIXImage::kFitAcceptFullImage), (Size{8, 4}));
  EXPECT_EQ(fitted({40, 40}, PIXImage::kFitAcceptFullImage | PIXImage::kFitScaleDown),
            (Size{40, 21}));
  // The full picture does not fit and no option accepts it, which leaves only a preview, and the
  // file has none.
  EXPECT_EQ(TextOf(image.LoadImageToFit(Rewound(file), {10, 10}, 0)),
            u"プレビュー画像がありません");

  std::vector<std::pair<int, int>> calls;
  const auto stop = [&](PIXImage&, uint32_t done, uint32_t total) {
    calls.emplace_back(done, total);
    return true;
  };
  // The answer to the opening report (0, 0) does not stop the load; the one to the next report
  // does, and the load then fails like any broken one.
  EXPECT_EQ(TextOf(image.LoadImage(Rewound(file), stop)), u"画像の展開に失敗しました。");
  EXPECT_THAT(calls, ElementsAre(std::pair(0, 0), std::pair(1, 45)));
}

TEST(FrameList, FollowsItsSequence) {
  PIXAnimation clip;
  MakeClip(clip, kImageRgb, 32, 3);
  clip.SetSequence({2, 2, 0, 1, 7});
  clip.SetTotalTime(1000);
  // Five steps share 1000 ms, 200 each, so 599 is still in step 2. A time of 1000 wraps to the
  // start, which shows frame 2.
  EXPECT_EQ(clip.GetSequencePosition(599), 2U);
  EXPECT_EQ(clip.GetSequenceFrame(clip.GetSequencePosition(1000)), 2U);
  EXPECT_EQ(clip.GetSequenceTime(3), 600U);
  // Step 4 names frame 7, which the clip does not have.
  EXPECT_TRUE(clip.SetSequencePosition(4).Failed());

  ASSERT_OK(clip.SetSequencePosition(3));
  // Step 3 made frame 1 current. The insertion moves it to index 2, and the current image has to
  // move along.
  clip.InsertFrame(-3, MakeGradient(kImageGrey, 8));
  EXPECT_EQ(clip.GetImage(), clip.GetFrameImage(2));
  // Removing the current frame leaves no current image, while the other three frames stay.
  clip.RemoveFrame(2);
  EXPECT_EQ(clip.GetImage(), nullptr);
  // Replacing the current image with a reference must not add a frame or remove one.
  clip.CreateImageReference(clip.GetFrameImage(0));
  EXPECT_EQ(clip.GetFrameCount(), 3U);
}

TEST(FrameList, SurvivesSavingWhateverTheSequenceUses) {
  const TOVAKEncodeParameters lossy;
  const struct {
    uint32_t format;
    int bits;
    const TOVAKEncodeParameters* parameters;
  } cases[] = {{kImageRgba, 32}, {kKeyed, 8}, {kImageRgb, 32, &lossy}};
  for (const auto& [format, bits, parameters] : cases) {
    SCOPED_TRACE(format);
    PIXMediaLoader saved;
    MakeClip(saved, format, bits, 5);
    // Frames 0, 2 and 3 are not shown but must still be saved, and the missing frame 9 comes back
    // as frame 0.
    saved.SetSequence({4, 4, 4, 9, 1});
    saved.SetTotalTime(750);
    saved.SetHotSpot({-3, 12});
    saved.SetResolution(9650);
    EMemoryFile file;
    ASSERT_OK(saved.SaveAnimation(file, ImageCoder::kHuffman, 32, parameters));

    PIXMediaLoader loaded;
    ASSERT_OK(loaded.LoadImageStream(Rewound(file)));
    ASSERT_EQ(loaded.GetFrameCount(), 5U);
    for (uint32_t i = 0; i < 5; ++i) {
      EXPECT_LE(Difference(loaded.GetFrameImage(i), saved.GetFrameImage(i)), parameters ? 20 : 0);
    }
    EXPECT_THAT(std::vector(loaded.GetSequence().begin(), loaded.GetSequence().end()),
                ElementsAre(4, 4, 4, 0, 1));
    // After loading, the current image is the first one of the sequence, not frame 0.
    EXPECT_EQ(loaded.GetImage(), loaded.GetFrameImage(4));
    EXPECT_EQ(loaded.GetTotalTime(), 750);
    EXPECT_EQ(loaded.GetHotSpot(), (Point{-3, 12}));
    EXPECT_EQ(loaded.GetResolution(), 9650);
  }
}

TEST(FrameList, AddsItsReferenceFileUnlessTheNameIsAbsolute) {
  const ScratchDirectory folder;
  PIXMediaLoader image;
  ASSERT_OK(FillImageBuffer(*image.CreateImage(kImageRgba, 4, 4, 32), 0x10F01010));
  ASSERT_OK(image.SaveImage(*OpenRawFile(folder.WidePath("base.yav"), kCreateForUpdate)));

  // The reference is added byte by byte, modulo 256: 0x10 + 0x10 = 0x20 and 0xF0 + 0xF0 = 0xE0.
  // With an absolute name nothing is added.
  const std::pair<std::u16string, Pixel> cases[] = {{u"base.yav", 0x20E02020},
                                                    {folder.WidePath("base.yav"), 0x10F01010}};
  for (const auto& [name, expected] : cases) {
    image.SetReferenceFile(name);
    ASSERT_OK(image.SaveAnimation(*OpenRawFile(folder.WidePath("delta.yav"), kCreateForUpdate)));
    PIXMediaLoader loaded;
    // The relative name is looked up beside the loaded file, since the test never makes the
    // scratch folder its working directory.
    ASSERT_OK(loaded.LoadImageFile(folder.WidePath("delta.yav")));
    EXPECT_EQ(GetImagePixel(*loaded.GetImage(), 3, 3), expected);
    EXPECT_TRUE(loaded.GetReferenceFile().empty());
  }
}

}  // namespace
}  // namespace pimora::test
