// A small YAV movie with sound, whose every frame says which it is.
#pragma once

#include <string>
#include <vector>

#include "base/io/memory_file.h"
#include "image/yav/animation_writer.h"
#include "support/printers.h"

namespace pimora::test {

inline constexpr int kMovieFrameCount = 10;
// At 44100 Hz, 30 ms are 44100 * 0.03 = 1323 samples.
inline constexpr int kMovieSamplesPerFrame = 1323;  // 30 ms.
inline constexpr int16_t kMovieSample = 1000;

// Frames are 8 x 8 and blue by their number, with a red top left pixel.
inline std::string MakeYavMovie() {
  // The writer wants its calls in this order: both info records inside the file header, then the
  // stream with its frames. The bytes are taken only after Close().
  EMemoryFile file;
  YAVAnimationWriter writer;
  EXPECT_OK(writer.Open(file, YAVAnimationWriter::Title::kMovie));
  EXPECT_OK(writer.BeginFileHeader(4, 1, 1));
  EXPECT_OK(writer.WriteImageInfo({.version = YAVImageInfoHeader::kVersionStandard,
                                   .transformation = YAVImageInfoHeader::kLossless,
                                   .architecture = YAVImageInfoHeader::kHuffmanCoder,
                                   .format = kImageRgb,
                                   .width = 8,
                                   .height = 8,
                                   .bits_per_pixel = 32,
                                   .blocking_degree = 3}));
  EXPECT_OK(writer.WriteSoundInfo({.transformation = HUXSoundInfoHeader::kLossless,
                                   .architecture = HUXSoundInfoHeader::kHuffmanCoder,
                                   .channel_count = 1,
                                   .sample_rate = 44100,
                                   .bits_per_sample = 16}));
  EXPECT_OK(writer.EndFileHeader());
  EXPECT_OK(writer.BeginStream());

  // One block of sound and one image buffer serve for all frames; only the pixels change.
  const std::vector<int16_t> samples(kMovieSamplesPerFrame, kMovieSample);
  const ImageRef frame = CreateImageBuffer(kImageRgb, 8, 8, 32);
  for (uint32_t number = 0; number < kMovieFrameCount; ++number) {
    // The fill covers the whole buffer, red pixel included, so that pixel has to be set again for
    // each frame. Frame 9 is 0x000009 everywhere else.
    EXPECT_OK(FillImageBuffer(*frame, number));
    SetImagePixel(*frame, 0, 7, 0xFF0000);  // Files hold the bottom row first.
    EXPECT_OK(writer.WriteSoundData(samples.data(), kMovieSamplesPerFrame));
    EXPECT_OK(writer.WriteFrame(*frame));
  }
  // The whole length in milliseconds: 10 frames of 30 ms give 300, which matches the 13230 samples
  // written.
  EXPECT_OK(writer.EndStream(kMovieFrameCount * 30));
  EXPECT_OK(writer.Close());
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

}  // namespace pimora::test
