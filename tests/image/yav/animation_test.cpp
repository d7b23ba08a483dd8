#include "image/yav/animation.h"

#include <gtest/gtest.h>

#include <numeric>

#include "../codec/test_pictures.h"
#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "image/codec/decoder.h"
#include "image/codec/encoder.h"
#include "image/yav/animation_writer.h"
#include "support/printers.h"

namespace pimora::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<ImageRef>;
using Info = YAVImageInfoHeader;

using Writer = YAVAnimationWriter;

struct Listener : YAVAnimation {
  ~Listener() override { Close(); }
  bool OpenSoundOutput(uint32_t, uint32_t, uint32_t) override { return true; }
  void OutputSoundData(SoundBuffer samples) override {
    heard.insert(heard.end(), samples.begin(), samples.end());
  }
  Bytes heard;
};

constexpr HUXSoundInfoHeader kSound = {.transformation = HUXSoundInfoHeader::kLossless,
                                       .architecture = HUXSoundInfoHeader::kHuffmanCoder,
                                       .channel_count = 1,
                                       .sample_rate = 100,
                                       .bits_per_sample = 8};

struct Options {
  uint32_t key_frame_interval = 0;
  uint32_t flags = 0;
  bool worker = false;
  bool sound = false;  // Ten samples for each frame, counting up from 0.
  std::vector<YAVSequenceEntry> sequence;
  TOVAKEncodeParameters parameters;
};

Frames Clip(int count, uint32_t format = kImageRgb, int bits = 32, int width = 70,
            int height = 52) {
  Frames frames;
  for (int time = 0; time < count; ++time) {
    frames.push_back(WavyPicture(format, width, height, bits, time));
  }
  return frames;
}

// One pixel changes in each frame, so that difference frames win.
Frames StillClip(int count, uint32_t format = kImageRgb, int bits = 32) {
  Frames frames;
  for (int time = 0; time < count; ++time) {
    frames.push_back(WavyPicture(format, 21, 13, bits));
    SetImagePixel(*frames.back(), time, 3, 0);
    if (format & kImagePalette) frames.back()->palette[0] = time;
  }
  return frames;
}

ZAMError WriteClip(ZAMFileObject& file, const Info& info, const Frames& frames,
                   const Options& options = {}) {
  Writer writer;
  writer.SetWorkerEnabled(options.worker);
  writer.SetEncodingParameters(options.parameters);
  RETURN_IF_ERROR(writer.Open(file));
  RETURN_IF_ERROR(writer.BeginFileHeader(options.key_frame_interval, 0, 3));
  RETURN_IF_ERROR(writer.WriteImageInfo(info));
  if (options.sound) RETURN_IF_ERROR(writer.WriteSoundInfo(kSound));
  if (!options.sequence.empty()) RETURN_IF_ERROR(writer.WriteSequence(options.sequence));
  RETURN_IF_ERROR(writer.EndFileHeader());
  RETURN_IF_ERROR(writer.BeginStream());
  for (const ImageRef& frame : frames) {
    Bytes samples(10);
    std::iota(samples.begin(), samples.end(), 10 * writer.GetFramesWritten());
    if (options.sound) RETURN_IF_ERROR(writer.WriteSoundData(samples.data(), 10));
    if (!frame->palette.empty()) RETURN_IF_ERROR(writer.WritePalette(frame->palette));
    RETURN_IF_ERROR(writer.WriteFrame(*frame, options.flags));
  }
  RETURN_IF_ERROR(writer.EndStream(100 * frames.size()));
  RETURN_IF_ERROR(writer.Close());
  file.Seek(0);
  return zamErrSuccess;
}

Frames Play(YAVAnimation& animation) {
  Frames frames;
  do {
    EXPECT_EQ(animation.GetCurrentFrameIndex(), std::ssize(frames));
    frames.push_back(CopyImageBuffer(*animation.GetCurrentFrameImage()));
  } while (animation.StepFrames().Succeeded() && !animation.IsAtEnd());
  return frames;
}

// A letter for each record: I, P and B frames, and sound blocks as S (key) or s.
std::string StreamLayout(ZAMFileObject& file) {
  std::string layout;
  YAVFile yav;
  EXPECT_EQ(yav.Open(file, YAVFile::Depth::kStream), zamErrSuccess);
  for (; yav.DescendRecord().Succeeded(); yav.AscendRecord().Ignore()) {
    uint8_t start[2] = {};
    yav.Read(start, 2);
    if (yav.GetRecordId() == "ImageFrm") layout += 'I';
    if (yav.GetRecordId() == "DiffeFrm") layout += (start[1] & 2) ? 'B' : 'P';
    if (yav.GetRecordId() == "SoundStm") layout += (start[1] & 1) ? 'S' : 's';
  }
  EXPECT_EQ(yav.Close(), zamErrSuccess);
  file.Seek(0);
  return layout;
}

TEST(Animation, LosslessClipsComeBackExactly) {
  const std::tuple<uint32_t, int, const char*> kinds[] = {
      {kImageRgb, 24, "IPPP"},
      {kImageRgba, 32, "IPPP"},
      {kImageRgb | kImageDoubleWidth, 32, "IPPP"},
      {kImageGrey, 8, "IIII"},
      {kImageRgb | kImagePalette | kImageTransparentIndex, 8, "IIII"}};
  for (const auto& [format, bits, layout] : kinds) {
    for (const int32_t coder : {Info::kGammaCoder, Info::kHuffmanCoder, Info::kArithmeticCoder}) {
      SCOPED_TRACE(testing::Message() << format << " " << coder);
      const Frames frames = StillClip(4, format, bits);
      Info info = LosslessInfo(*frames[0], coder);
      info.height = -info.height;
      info.transparent_index = 9;
      EMemoryFile file;
      ASSERT_EQ(WriteClip(file, info, frames), zamErrSuccess);
      EXPECT_EQ(StreamLayout(file), layout);

      YAVAnimation animation;
      ASSERT_EQ(animation.Open(file), zamErrSuccess);
      const Frames played = Play(animation);
      ASSERT_EQ(played.size(), frames.size());
      for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(PixelBytes(*played[i]), PixelBytes(*frames[i]));
        EXPECT_TRUE(std::ranges::equal(played[i]->palette, frames[i]->palette));
        EXPECT_EQ(played[i]->transparent_index, 9u);
      }
    }
  }
}

TEST(Animation, LossyClipsKeepTheirQualityThroughBidirectionalFrames) {
  struct Case {
    uint32_t transformation;
    uint32_t format;
    int row_order;
    uint32_t flags;
  };
  for (const Case& test : {Case{Info::kCosineTransform, kImageRgb, 1, 0},
                           {Info::kLappedTransform, kImageRgb, -1, 0},
                           {Info::kCosineTransform, kImageRgba, 1, 0},
                           {Info::kCosineTransform, kImageRgb, 1, TOVAKEncoder::kNoMotionSearch}}) {
    SCOPED_TRACE(testing::Message() << test.transformation << " " << test.format << test.flags);
    const Frames frames = Clip(9, test.format);
    Info info = LossyInfo(*frames[0], test.transformation);
    info.height *= test.row_order;
    EMemoryFile file;
    ASSERT_EQ(WriteClip(file, info, frames, {.flags = test.flags}), zamErrSuccess);
    if (test.flags == 0) {
      EXPECT_EQ(StreamLayout(file), "IBBPBBPBI");
    }

    YAVAnimation animation;
    ASSERT_EQ(animation.Open(file), zamErrSuccess);
    EXPECT_EQ(animation.GetFrameCount(), 9u);
    const Frames played = Play(animation);
    ASSERT_EQ(played.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_GT(PeakSignalToNoise(*frames[i], *played[i]), 31) << i;
    }
  }
}

TEST(Animation, ASceneChangeBecomesAKeyFrame) {
  Frames frames = Clip(4);
  frames[3] = CreateImageBuffer(kImageRgb, 70, 52, 32);
  ASSERT_EQ(FillImageBuffer(*frames[3], 0x2040FF), zamErrSuccess);
  EMemoryFile file;
  ASSERT_EQ(WriteClip(file, LossyInfo(*frames[0]), frames), zamErrSuccess);
  EXPECT_EQ(StreamLayout(file), "IBBI");
}

TEST(AnimationThreads, SeekingGivesTheFramesThatPlayingDoes) {
  const Frames frames = StillClip(13);
  for (const Info& info : {LosslessInfo(*frames[0]), LossyInfo(*frames[0])}) {
    EMemoryFile file;
    ASSERT_EQ(WriteClip(file, info, frames,
                        {.key_frame_interval = 5, .worker = true, .parameters = {.smoothing = 1}}),
              zamErrSuccess);
    YAVAnimation animation;
    ASSERT_EQ(animation.Open(file), zamErrSuccess);
    const Frames played = Play(animation);
    ASSERT_EQ(played.size(), 13u);

    for (const int queue_length : {0, -1, 2, 50}) {
      animation.Close();
      file.Seek(0);
      ASSERT_EQ(animation.Open(file, queue_length), zamErrSuccess);
      for (const uint32_t index : {11, 12, 3, 4, 9, 0, 2, 5, 7, 10, 12, 6, 1, 8}) {
        SCOPED_TRACE(testing::Message() << info.IsLossy() << " " << queue_length << " " << index);
        ASSERT_EQ(animation.SeekToFrame(index), zamErrSuccess);
        EXPECT_EQ(animation.SeekToFrame(40), zamErrGeneral);
        EXPECT_EQ(animation.GetCurrentFrameIndex(), static_cast<int>(index));
        EXPECT_EQ(PixelBytes(*animation.GetCurrentFrameImage()), PixelBytes(*played[index]));
      }
      ASSERT_EQ(animation.Rewind(), zamErrSuccess);
      EXPECT_EQ(Play(animation).size(), 13u);
    }
  }
}

TEST(Animation, CatchesUpOnlyAsFarAsAQueuedKeyFrame) {
  const Frames frames = StillClip(12);
  EMemoryFile file;
  ASSERT_EQ(WriteClip(file, LosslessInfo(*frames[0]), frames, {.key_frame_interval = 4}),
            zamErrSuccess);
  YAVAnimation animation;
  ASSERT_EQ(animation.Open(file), zamErrSuccess);
  EXPECT_EQ(animation.GetFramesToSkip(99), 0u);
  EXPECT_EQ(animation.GetFramesToSkip(300), 0u);
  EXPECT_EQ(animation.GetFramesToSkip(700), 3u);
  EXPECT_EQ(animation.GetFramesToSkip(1000), 7u);

  for (const auto& [skip_count, index] : {std::pair{3u, 4}, {4u, 9}, {UINT32_MAX, 11}}) {
    ASSERT_EQ(animation.StepFrames(skip_count), zamErrSuccess);
    EXPECT_EQ(animation.GetCurrentFrameIndex(), index);
    EXPECT_EQ(PixelBytes(*animation.GetCurrentFrameImage()), PixelBytes(*frames[index]));
  }
}

TEST(Animation, ASequenceChangesTheCountButNotTheFrames) {
  const Frames frames = StillClip(4);
  for (const uint32_t entries : {2, 6}) {
    EMemoryFile file;
    ASSERT_EQ(WriteClip(file, LossyInfo(*frames[0]), frames,
                        {.sequence = std::vector<YAVSequenceEntry>(entries)}),
              zamErrSuccess);
    YAVAnimation animation;
    ASSERT_EQ(animation.Open(file), zamErrSuccess);
    EXPECT_EQ(animation.GetFrameCount(), entries);
    const Frames played = Play(animation);
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(animation.GetCurrentFrameIndex(), entries == 6 ? 5 : 3);
    EXPECT_EQ(PixelBytes(*animation.GetCurrentFrameImage()), PixelBytes(*played[3]));
  }
}

TEST(AnimationThreads, SoundStartsAtTheCurrentFrameEvenInsideABlock) {
  const Frames frames = StillClip(10);
  EMemoryFile file;
  ASSERT_EQ(
      WriteClip(file, LossyInfo(*frames[0]), frames, {.key_frame_interval = 6, .sound = true}),
      zamErrSuccess);
  EXPECT_EQ(StreamLayout(file), "SIBBsPBBSIBBsP");

  for (const int queue_length : {0, -2, 2}) {
    Listener animation;
    file.Seek(0);
    ASSERT_EQ(animation.Open(file, queue_length), zamErrSuccess);
    EXPECT_EQ(animation.GetYAVFile().GetSoundInfo().sample_count, 100u);
    ASSERT_EQ(animation.SeekToFrame(8), zamErrSuccess);
    ASSERT_EQ(animation.SeekToFrame(2), zamErrSuccess);
    animation.BeginPlayback();
    ASSERT_EQ(animation.StepFrames(20), zamErrSuccess);
    animation.EndPlayback();

    Bytes expected(80);
    std::iota(expected.begin(), expected.end(), 20);
    EXPECT_EQ(animation.heard, expected);
  }
}

TEST(AnimationWriter, SoundAloneHasKeyBlocksAtItsInterval) {
  for (const auto& [interval, layout] : {std::pair{0u, "Sssss"}, {2u, "SsSsS"}}) {
    EMemoryFile file;
    Writer writer;
    ASSERT_EQ(writer.Open(file, Writer::Title::kSound), zamErrSuccess);
    EXPECT_EQ(writer.WriteSoundInfo(kSound), zamErrGeneral);
    ASSERT_EQ(writer.BeginFileHeader(0, interval, 0), zamErrSuccess);
    ASSERT_EQ(writer.WriteSoundInfo(kSound), zamErrSuccess);
    EXPECT_EQ(writer.BeginStream(), zamErrGeneral);
    ASSERT_EQ(writer.EndFileHeader(), zamErrSuccess);
    ASSERT_EQ(writer.BeginStream(), zamErrSuccess);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(writer.WriteSoundData("abc", 3), zamErrSuccess);
    ASSERT_EQ(writer.EndStream(0), zamErrSuccess);
    ASSERT_EQ(writer.Close(), zamErrSuccess);
    file.Seek(0);
    EXPECT_EQ(StreamLayout(file), layout);
  }
}

TEST(AnimationWriter, APreviewIsCodedWithItsOwnHeader) {
  const ImageRef preview = WavyPicture(kImageRgb, 5, 3, 32);
  EMemoryFile file;
  Writer writer;
  ASSERT_EQ(writer.Open(file), zamErrSuccess);
  ASSERT_EQ(writer.BeginFileHeader(1, 0, 3), zamErrSuccess);
  ASSERT_EQ(writer.WritePreviewInfo(LosslessInfo(*preview)), zamErrSuccess);
  ASSERT_EQ(writer.WriteImageInfo(LossyInfo(*Clip(1)[0])), zamErrSuccess);
  ASSERT_EQ(writer.EndFileHeader(), zamErrSuccess);
  ASSERT_EQ(writer.BeginStream(), zamErrSuccess);
  EXPECT_EQ(writer.WriteFrame(*preview), zamErrGeneral);
  ASSERT_EQ(writer.WritePreview(*preview, 0), zamErrSuccess);
  ASSERT_EQ(writer.Close(), zamErrSuccess);

  file.Seek(0);
  YAVFile yav;
  ASSERT_EQ(yav.Open(file, YAVFile::Depth::kStream), zamErrSuccess);
  ASSERT_EQ(yav.DescendRecord("Preview "), zamErrSuccess);
  TOVAKDecodeContext context(64);
  context.AttachInputFile(&yav);
  TOVAKDecoder decoder;
  const ImageRef decoded = CreateImageBuffer(kImageRgb, 5, 3, 32);
  ASSERT_EQ(decoder.Initialize(yav.GetPreviewInfo()), zamErrSuccess);
  ASSERT_EQ(decoder.DecodeImage(*decoded, context), zamErrSuccess);
  EXPECT_EQ(PixelBytes(*decoded), PixelBytes(*preview));
}

TEST(AnimationWriter, ReportsEveryFailedWrite) {
  struct FlakyFile : EMemoryFile {
    size_t Write(const void* buffer, size_t size) override {
      return size > 0 && writes++ == failing_write ? 0 : EMemoryFile::Write(buffer, size);
    }
    int writes = 0;
    int failing_write = -1;
  };
  const Frames frames = Clip(3, kImageRgb, 32, 8, 8);
  FlakyFile healthy;
  ASSERT_EQ(WriteClip(healthy, LossyInfo(*frames[0]), frames, {.sound = true}), zamErrSuccess);
  for (int write = 0; write < healthy.writes; ++write) {
    FlakyFile file;
    file.failing_write = write;
    EXPECT_TRUE(WriteClip(file, LossyInfo(*frames[0]), frames, {.sound = true}).Failed()) << write;
  }
}

}  // namespace
}  // namespace pimora::test
