// The file formats are checked against ImageMagick and the ffmpeg tool, in both directions.
#include "base/io/byte_order.h"
#include "base/io/raw_file.h"
#include "image/formats/icon_file.h"
#include "image/holder/pictures.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

// Picks the writer by a short type name. A type without a branch of its own becomes a MIME type,
// so it has to be the exact subtype: "jpeg" and "tiff", not "jpg" or "tif".
ZAMError Save(const PIXMediaLoader& image, ZAMFileObject& file, std::string_view type) {
  if (type == "bmp") return image.WriteBitmapFile(file);
  if (type == "psd") return image.WritePSDFile(file);
  if (type == "yav") return image.SaveAnimation(file);
  if (type != "ico") {
    return image.SaveImageStreamByGdiplus(file,
                                          u"image/" + std::u16string(type.begin(), type.end()));
  }
  EWin32IconFile icon;
  icon.AddPackedDIB(image.CreatePackedDIB());
  return icon.WriteIconFile(file);
}

// Gives the tests a scratch folder in which the outside tools run, a source picture in `image_`
// and a separate holder, `loaded_`, for what is read back. Loading into a second holder keeps the
// source intact for the comparison.
class MediaLoader : public testing::Test {
 protected:
  // Runs in the scratch folder, so commands can use bare file names. The parentheses make the
  // redirection cover a whole chain of commands, so a failure shows the error text of whichever
  // part broke.
  void Run(const std::string& command) {
    const CommandResult result =
        RunCommand("export OMP_NUM_THREADS=1; cd " + folder_.Path() + " && (" + command + ") 2>&1");
    // A fatal assertion leaves only this function; the calling test goes on and may fail again on
    // the absent output.
    ASSERT_EQ(result.status, 0) << command << '\n' << result.output;
  }

  // What the outside tool sees in a file.
  ImageRef Inspect(const std::string& name, Size size = {21, 13}) {
    // ImageMagick refuses indexed PSD documents, and takes a merged image to be matted on white.
    Run(name == "out.psd" ? "ffmpeg -v error -y -i " + name + " -pix_fmt bgra -f rawvideo seen.raw"
                          : "convert '" + name + "[0]' -colorspace sRGB -depth 8 bgra:seen.raw");
    std::string bytes = folder_.Read("seen.raw");
    EXPECT_EQ(bytes.size(), size_t{4} * size.width * size.height);
    // After a wrong size has been reported, the buffer is still brought to the expected length, so
    // the copy below cannot read past its end.
    bytes.resize(size_t{4} * size.width * size.height);
    // The description points into `bytes`, which ends with this call, so the returned image needs
    // pixels of its own.
    ImageRef image = CopyImageBuffer({.format = kImageRgba,
                                      .first_line = reinterpret_cast<uint8_t*>(bytes.data()),
                                      .width = size.width,
                                      .height = size.height,
                                      .bits_per_pixel = 32,
                                      .pitch = ptrdiff_t{4} * size.width});
    // The tools write colours that are not multiplied by alpha, while MakeGradient makes
    // multiplied ones. Merging brings both to the same form: 200 at alpha 128 becomes 100.
    EXPECT_OK(MergeAlphaChannel(*image, nullptr, nullptr, 0));
    return image;
  }

  void SaveAs(const std::string& name, std::string_view type) {
    ASSERT_OK(Save(image_, *OpenRawFile(folder_.WidePath(name), kCreateForUpdate), type));
  }

  ScratchDirectory folder_;
  PIXMediaLoader image_;
  PIXMediaLoader loaded_;
};

TEST_F(MediaLoader, WritesWhatOthersAndItselfCanRead) {
  const struct {
    std::string type;
    uint32_t format;
    int bits;
    // Left out for formats that must come back exactly; the GIF made from 24-bit colours and the
    // JPEG files lose some detail.
    int tolerance = 0;
  } cases[] = {
      {"bmp", kImageRgb, 24},     {"bmp", kIndexed, 1},       {"bmp", kIndexed, 4},
      {"bmp", kImageGrey, 8},     {"png", kImageRgba, 32},    {"png", kImageRgb, 32},
      {"png", kKeyed, 4},         {"png", kImageGrey, 8},     {"tiff", kImageRgba, 32},
      {"tiff", kIndexed, 8},      {"tiff", kKeyed, 8},        {"tiff", kImageGrey, 8},
      {"gif", kKeyed, 8},         {"gif", kImageRgb, 24, 20}, {"jpeg", kImageRgb, 32, 10},
      {"jpeg", kImageGrey, 8, 4}, {"psd", kImageRgba, 32},    {"psd", kImageRgb, 32},
      {"psd", kIndexed, 8},       {"psd", kImageGrey, 8},     {"ico", kImageRgba, 32},
      {"ico", kIndexed, 4},
  };
  for (const auto& [type, format, bits, tolerance] : cases) {
    SCOPED_TRACE(testing::Message() << type << ' ' << std::hex << format);
    image_.CopyImage(*MakeGradient(format, bits));
    // The type serves both as the extension and as the key for Save.
    SaveAs("out." + type, type);
    // One extra level is allowed here because the tool's pixels go through another rounding when
    // alpha is merged in.
    EXPECT_LE(Difference(Inspect("out." + type).get(), image_.GetImage()), tolerance + 1);
    ASSERT_OK(loaded_.LoadImageFile(folder_.WidePath("out." + type)));
    EXPECT_LE(Difference(loaded_.GetImage(), image_.GetImage()), tolerance);
    EXPECT_EQ(loaded_.GetImage()->Model(), image_.GetImage()->Model());
  }
}

TEST_F(MediaLoader, ReadsWhatOthersWrite) {
  image_.CopyImage(*MakeGradient(kImageRgba, 32));
  SaveAs("in.png", "png");
  // The options run straight into the file name, so a coder prefix such as "bmp3:" must touch it,
  // and options without a prefix need their trailing space.
  const std::pair<std::string, std::string> cases[] = {
      {"-interlace PNG -depth 16 png64:", "a.png"},
      {"-colors 40 ", "b.png"},
      {"-colorspace Gray ", "c.png"},
      {"-alpha off -interlace JPEG ", "a.jpg"},
      {"-alpha off -colorspace CMYK ", "b.jpg"},
      {"-interlace GIF ", "a.gif"},
      {"-define tiff:tile-geometry=16x16 -compress zip ", "a.tif"},
      {"-colorspace Gray ", "b.tif"},
      {"", "a.bmp"},
      {"-alpha off -colors 100 -compress RLE bmp3:", "b.bmp"},
      {"-alpha off -colors 9 bmp2:", "c.bmp"},
      {"-alpha off -define bmp:subtype=RGB565 ", "d.bmp"},
      {"-alpha off -compress RLE ", "a.psd"},
      {"-alpha off -compress None ", "b.psd"},
      {"", "a.ico"},
      {"-channel A -threshold 50% +channel -colors 12 ", "b.ico"},
  };
  for (const auto& [options, name] : cases) {
    SCOPED_TRACE(name);
    Run("convert in.png " + options + name);
    ASSERT_OK(loaded_.LoadImageFile(folder_.WidePath(name)));
    // The expected picture is the tool's own reading of the same file, so what its encoder lost
    // does not count, only differences between the two decoders.
    EXPECT_LE(Difference(loaded_.GetImage(), Inspect(name).get()), 2);
  }
}

TEST_F(MediaLoader, ExchangesPsdLayersWithOthers) {
  MakeClip(image_, kImageRgba, 32, 2);
  SaveAs("ours.psd", "psd");
  // In ImageMagick, index 0 of a PSD is the merged image, so [2] is the second layer, our frame 1.
  // When writing, the first picture given becomes the merged image and the second one the layer.
  Run("convert 'ours.psd[2]' layer.png && convert layer.png layer.png -compress RLE theirs.psd");
  EXPECT_LE(Difference(Inspect("layer.png").get(), image_.GetFrameImage(1)), 1);
  ASSERT_OK(loaded_.LoadImageFile(folder_.WidePath("theirs.psd")));
  EXPECT_LE(Difference(loaded_.GetImage(), image_.GetFrameImage(1)), 1);
}

TEST_F(MediaLoader, ComposesTheFramesOfAnAnimatedGif) {
  // The frames cover the disposal methods: red stays, blue gives back what was under it, and lime
  // is cleared before white is drawn. Coalescing writes each frame as a full canvas to compare
  // with.
  Run("convert -size 21x13 -dispose none xc:red -size 4x4 -dispose previous -page +2+2 xc:blue "
      "-dispose background -page +8+3 xc:lime -page +15+8 xc:white a.gif && "
      "convert a.gif -coalesce frame%d.png");
  ASSERT_OK(loaded_.ReadImageByGdiplus(folder_.WidePath("a.gif")));
  // The command sets no delay, and each of the four frames is then given 66 ms, 264 in all.
  EXPECT_EQ(loaded_.GetTotalTime(), 4 * 66);
  for (uint32_t i = 0; i < 4; ++i) {
    const ImageRef expected = Inspect("frame" + std::to_string(i) + ".png");
    EXPECT_EQ(Difference(loaded_.GetFrameImage(i), expected.get()), 0) << i;
  }
}

TEST_F(MediaLoader, FindsAnEmbeddedImageAndRefusesACutOne) {
  image_.CopyImage(*MakeGradient(kImageRgb, 24));
  // "bmp" is absent because a bitmap cut short still loads, as the next test shows.
  for (const char* type : {"psd", "png", "jpeg", "gif", "tiff", "ico", "yav"}) {
    SCOPED_TRACE(type);
    EMemoryFile alone;
    ASSERT_OK(Save(image_, alone, type));
    // Seven bytes in front of the image make sure that offsets stored in a format are counted from
    // where reading starts and not from the start of the file.
    std::vector<uint8_t> bytes(7);
    bytes.insert(bytes.end(), alone.GetBytes().begin(), alone.GetBytes().end());

    EMemoryFile file;
    file.Open(bytes);
    file.Seek(7);
    ASSERT_OK(loaded_.LoadImageStream(file, kImageRgba, 32));
    EXPECT_EQ(loaded_.GetImage()->format, kImageRgba);
    // One limit serves all types, wide enough for the losses of JPEG and of the GIF palette.
    EXPECT_LE(Difference(loaded_.GetImage(), image_.GetImage()), 20);

    file.Open(alone.GetBytes().first(alone.GetBytes().size() - 30));
    EXPECT_TRUE(loaded_.LoadImageStream(file).Failed());
    // A failed load must also drop the picture from the load before, so that no stale image is
    // left behind.
    EXPECT_EQ(loaded_.GetImage(), nullptr);
    // `file` was opened on bytes that belong to `alone`, so writing to it has to fail, whichever
    // writer is used.
    EXPECT_TRUE(Save(image_, file, type).Failed()) << "the file is read-only";
  }
}

// Rows are stored bottom up, so a bitmap cut short loses its top: those rows come out blank. A
// header that asks for more than the file could ever hold is still refused before allocating.
TEST_F(MediaLoader, ReadsTheRowsThatACutBitmapHas) {
  // The file header takes 14 bytes, and the height is 8 bytes into the info header.
  constexpr size_t kHeightField = 22;
  // 21 pixels of three bytes make 63, padded to a multiple of four.
  constexpr int32_t kRowBytes = 64;
  image_.CopyImage(*MakeGradient(kImageRgb, 24));
  EMemoryFile file;
  ASSERT_OK(image_.WriteBitmapFile(file));
  std::vector<uint8_t> bytes(file.GetBytes().begin(), file.GetBytes().end());

  const PIXImageBuffer& whole = *image_.GetImage();
  // A `blank_from` of 21 means that no further column is blank. Cutting 31 of the 64 bytes in the
  // top row leaves 33, or 11 pixels; cutting three rows and 61 bytes leaves one pixel of the
  // fourth row.
  const struct {
    size_t cut;
    int32_t blank_rows, blank_from;  // whole rows at the top, then the columns of the next one
  } cases[] = {{0, 0, 21}, {31, 0, 11}, {kRowBytes, 1, 21}, {3 * kRowBytes + 61, 3, 1}};
  for (const auto& [cut, blank_rows, blank_from] : cases) {
    SCOPED_TRACE(cut);
    file.Open(std::span(bytes).first(bytes.size() - cut));
    ASSERT_OK(loaded_.ReadBitmapFile(file));
    const PIXImageBuffer& read = *loaded_.GetImage();
    // Has to hold before the loops, which read both pictures at the same coordinates.
    ASSERT_EQ(read.Dimensions(), whole.Dimensions());
    for (int32_t y = 0; y < whole.height; ++y) {
      for (int32_t x = 0; x < whole.width; ++x) {
        const bool blank = y < blank_rows || (y == blank_rows && x >= blank_from);
        EXPECT_EQ(GetImagePixel(read, x, y), blank ? 0 : GetImagePixel(whole, x, y))
            << x << ", " << y;
      }
    }
  }

  // No byte is missing now, but 2^30 rows of 64 bytes would take 64 GiB.
  StoreLittle(&bytes[kHeightField], 1 << 30);
  file.Open(bytes);
  EXPECT_TRUE(loaded_.ReadBitmapFile(file).Failed());
}

// Past the small allowance, a cut file must hold a fair part of what its header asks for.
TEST_F(MediaLoader, ACutBitmapLargerThanTheAllowanceLoadsWhenItHoldsEnough) {
  // At four bytes a pixel, 4096 columns would make exactly 64 MiB; the extra column adds 16 KiB.
  constexpr int32_t kWidth = 4097;
  constexpr int32_t kHeight = 4096;
  image_.CopyImage(*CreateImageBuffer(kImageRgb, kWidth, kHeight, 32));
  EMemoryFile file;
  ASSERT_OK(image_.WriteBitmapFile(file));
  const std::vector<uint8_t> bytes(file.GetBytes().begin(), file.GetBytes().end());

  file.Open(std::span(bytes).first(bytes.size() / 2));
  ASSERT_OK(loaded_.ReadBitmapFile(file));
  // The picture keeps the height from its header although only half of the rows are in the file.
  EXPECT_EQ(loaded_.GetImage()->height, kHeight);
  file.Open(std::span(bytes).first(bytes.size() / 32));
  EXPECT_TRUE(loaded_.ReadBitmapFile(file).Failed());
}

TEST_F(MediaLoader, KeepsTheRowOrderAndResolutionOfBitmaps) {
  constexpr size_t kHeightField = 22;
  constexpr size_t kResolutionField = 38;
  image_.CopyImage(*MakeGradient(kImageRgb, 16));
  image_.SetResolution(9600);
  EMemoryFile file;
  ASSERT_OK(image_.WriteBitmapFile(file));
  std::vector<uint8_t> bytes(file.GetBytes().begin(), file.GetBytes().end());
  // The resolution is in hundredths of a dot per inch, while the file counts pixels per metre: 96
  // / 0.0254 = 3779.5, cut to 3779.
  EXPECT_EQ(LoadLittle<int32_t>(&bytes[kResolutionField]), 3779);

  ASSERT_OK(loaded_.ReadPackedDIB(image_.CreatePackedDIB()));
  EXPECT_EQ(Difference(loaded_.GetImage(), image_.GetImage()), 0);

  // A negative height marks rows stored top down. The pixel bytes stay as they were, so the same
  // picture now reads upside down, and the source is flipped to match.
  StoreLittle(&bytes[kHeightField], -13);
  file.Open(bytes);
  ASSERT_OK(loaded_.ReadBitmapFile(file));
  FlipImageBuffer(*image_.GetImage());
  EXPECT_EQ(Difference(loaded_.GetImage(), image_.GetImage()), 0);
}

TEST_F(MediaLoader, MakesThumbnails) {
  Run("convert -size 20x10 xc:red xc:blue +append a.png");
  Size full;
  ASSERT_OK(loaded_.LoadImageFileToFit(folder_.WidePath("a.png"), {9, 9}, 0, &full));
  EXPECT_EQ(full, (Size{40, 10}));
  // The width decides: 40 shrinks to 9, and 10 * 9 / 40 = 2.25 becomes 2.
  EXPECT_EQ(loaded_.GetImage()->Dimensions(), (Size{9, 2}));
  EXPECT_EQ(GetImagePixel(*loaded_.GetImage(), 0, 0), 0xFFFF0000);
  // Column 4 averages the whole source columns from 4 * 40 / 9 = 17 up to, but not including, 5 *
  // 40 / 9 = 22. Three are red and two blue, so red is 255 * 3 / 5 = 0x99 and blue 0x66.
  EXPECT_EQ(GetImagePixel(*loaded_.GetImage(), 4, 1), 0xFF990066);
}

TEST_F(MediaLoader, WritesAviThatOthersAndItselfCanRead) {
  for (const int bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    MakeClip(image_, bits == 8 ? kIndexed : kImageRgb, bits, 3);
    image_.SetSequence({2, 9, 1, 0, 9});  // The missing frames are dropped.
    image_.SetTotalTime(700);
    ASSERT_OK(image_.WriteAVIFile(folder_.WidePath("a.AVI")));

    ASSERT_OK(loaded_.LoadImageFile(folder_.WidePath("a.AVI")));
    EXPECT_EQ(loaded_.GetTotalTime(), 700);
    EXPECT_EQ(loaded_.GetImage()->bits_per_pixel, bits);
    // A step whose frame is missing goes on showing the one before it, so 2, 9, 1, 0, 9 plays as
    // 2, 2, 1, 0, 0, and the five steps keep their 140 ms each.
    for (uint32_t step = 0; const uint32_t shown : {2, 2, 1, 0, 0}) {
      EXPECT_EQ(Difference(loaded_.GetFrameImage(step++), image_.GetFrameImage(shown)), 0);
    }
  }
  // The loop leaves its last file behind, the 32-bit one, and that clip starts with frame 2.
  Run("ffmpeg -v error -i a.AVI -frames:v 1 first.png");
  EXPECT_EQ(Difference(Inspect("first.png").get(), image_.GetFrameImage(2)), 0);
  // On Linux, writes to this device fail as if the disk were full, so the writer has to pass such
  // an error on.
  EXPECT_TRUE(image_.WriteAVIFile(u"/dev/full").Failed());
}

TEST_F(MediaLoader, ReadsCompressedAviWithinLimits) {
  image_.CopyImage(*MakeGradient(kImageRgb, 24, {32, 16}));
  SaveAs("in.png", "png");
  // The B-frames make the stored order differ from the order shown, and the sound track puts
  // chunks between the pictures that the reader must pass over. At 10 frames a second, 0.6 s gives
  // at least six frames.
  Run("ffmpeg -v error -loop 1 -r 10 -i in.png -f lavfi -i sine -t 0.6 -c:v mpeg4 -bf 2 -q 2 "
      "-c:a pcm_s16le a.avi && head -c -2000 a.avi > cut.avi");
  const std::u16string path = folder_.WidePath("a.avi");
  ASSERT_OK(loaded_.ReadAVIFile(path));
  EXPECT_GE(loaded_.GetFrameCount(), 6U);
  EXPECT_EQ(loaded_.GetTotalTime(), 100 * static_cast<int>(loaded_.GetFrameCount()));
  EXPECT_LE(Difference(loaded_.GetFrameImage(5), image_.GetImage()), 16);

  // Reaching a limit is not an error: reading ends early and keeps the frames it has. A frame
  // limit of 0, as in the call after this one, does not mean zero frames.
  ASSERT_OK(loaded_.ReadAVIFile(path, 0, 0, /*frame_limit=*/4));
  EXPECT_EQ(loaded_.GetFrameCount(), 4U);
  ASSERT_OK(loaded_.ReadAVIFile(path, 0, 0, 0, /*byte_limit=*/2000));
  EXPECT_EQ(loaded_.GetFrameCount(), 2U);
  // A file that lost its end is refused as a whole, unlike a read that a limit ends early.
  EXPECT_TRUE(loaded_.ReadAVIFile(folder_.WidePath("cut.avi")).Failed());
}

}  // namespace
}  // namespace pimora::test
