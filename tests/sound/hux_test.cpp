/*
 * Encodes generated samples, decodes them and compares the result exactly, by fingerprint or by
 * signal-to-noise ratio. One block is written bit by bit instead, to test the decoder without the
 * encoder. The last two tests take a full decode or the source samples as the reference for
 * seeking in a player and for playing through an offline mixer.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"
#include "codec/hux/hux_decoder.h"
#include "sound/hux/sound_stream.h"
#include "sound_fixture.h"
#include "support/fingerprint.h"

namespace pimora::test {
namespace {

using Info = HUXSoundInfoHeader;
using Mode = HUXSoundStream::Mode;

Info LossyInfo(uint32_t transformation, int32_t architecture, uint32_t channels, uint32_t degree) {
  // The values fill the header by position, so they depend on the order in which its fields are
  // declared.
  return {0, transformation, architecture, channels, 44100, 0, degree, 0, 1, 16};
}

Samples DecodeFile(std::vector<uint8_t> bytes) {
  EMemoryFile file(std::move(bytes));
  // Declared after the file it reads from, so it is destroyed first.
  HUXSoundStream stream;
  EXPECT_OK(stream.Open(file, Mode::kDecoded));
  return SamplesOf(stream.GetData());
}

TEST(HuxCodec, LosslessIsExact) {
  const Samples music = Music(7001, 2);
  for (const Info& info :
       {LosslessInfo(1, 8), LosslessInfo(2, 8), LosslessInfo(1), LosslessInfo()}) {
    EXPECT_TRUE(DecodeFile(MakeHuxFile(info, BytesOf(music))) == music);
  }
}

// A round trip cannot show a change that both sides make, so these pin what is stored and what
// decoding it gives, for music long enough to make every tree of the byte code adapt for a while.
TEST(HuxCodec, FilesAndDecodedSamplesKeepTheirFingerprints) {
  // The two fingerprints separate the sides: if `samples` alone changes, the decoder has changed,
  // since it was given the same bytes.
  const struct {
    Info info;
    uint32_t file;
    uint32_t samples;
  } cases[] = {
      {LosslessInfo(), 0x9BE41CD0, 0x02966818},
      {LosslessInfo(1, 8), 0x4A988EF4, 0x4B7A87F5},
      {LossyInfo(5, -4, 2, 10), 0xBDA67B68, 0x431CED91},
  };
  for (const auto& [info, file, samples] : cases) {
    SCOPED_TRACE(testing::Message() << info.channel_count << " " << info.transformation);
    const std::vector<uint8_t> bytes = MakeHuxFile(info, BytesOf(Music(60000, info.channel_count)));
    EXPECT_EQ(Fingerprint(bytes), file);
    EXPECT_EQ(Fingerprint(BytesOf(DecodeFile(bytes))), samples);
  }
}

TEST(HuxCodec, NoiseFallsAsQualityRises) {
  for (const Info& info :
       {LossyInfo(5, -1, 1, 8), LossyInfo(5, -4, 2, 10), LossyInfo(5, -16, 2, 9),
        LossyInfo(261, -4, 2, 12), LossyInfo(261, -16, 2, 10), LossyInfo(261, -1, 1, 11)}) {
    const Samples music = Music(7001, info.channel_count);
    // In decibels. Starting at 10 makes the lowest quality reach more than 15, and each later one
    // must gain more than 5 on the one before.
    double last_ratio = 10;
    for (const double quality : {0.3, 2.0, 20.0}) {
      const Samples decoded = DecodeFile(MakeHuxFile(info, BytesOf(music), quality));
      ASSERT_EQ(decoded.size(), music.size());
      double signal = 0;
      // Starts at 1 so that an exact decode does not divide by zero.
      double noise = 1;
      for (size_t i = 0; i < music.size(); ++i) {
        signal += std::pow(music[i], 2);
        noise += std::pow(music[i] - decoded[i], 2);
      }
      // A signal with 100000 times the energy of the noise gives 50 dB, just above the 48 required
      // at the highest quality.
      const double ratio = 10 * std::log10(signal / noise);
      EXPECT_GT(ratio, last_ratio + 5) << info.subband_degree << " " << quality;
      last_ratio = ratio;
    }
    EXPECT_GT(last_ratio, 48);
  }
}

// A round trip hides mistakes that both sides make, so this block is written by hand: a lead-in, a
// full division and a lead-out. Even coefficients skip the rotations, so one of them alone becomes
// two neighbouring cosines in each sub-block.
TEST(HuxCodec, DecodesAHandWrittenBlockToItsCosines) {
  constexpr uint32_t kFlatWeights = 0x1EF7BDEF;
  constexpr uint32_t kStep = 50;
  constexpr size_t kIndex = 8;  // Halfway between the centres of bands 1 and 2, less one.
  EMemoryFile file;
  TOVAKEncodeContext out(256);
  out.AttachOutputFile(&file);
  // WriteBits takes its bits from the top of the word, so 50 in 16 bits is passed as 50 << 16.
  // `bits` must be 1 to 32, as a shift by 32 is undefined.
  const auto put = [&](uint32_t value, int bits) {
    ASSERT_OK(out.WriteBits(value << (32 - bits), bits));
  };
  put(0, 1);
  for (int division = 0; division < 3; ++division) {
    // The first two divisions carry a two-bit code; the last one goes straight to its weights.
    if (division < 2) put(0, 2);
    put(kFlatWeights + (2 << 10), 32);  // Band 2 has half the weight.
    put(kStep, 16);
  }
  put(0, 1);
  std::vector<uint8_t> planes(2 * 512);
  // Byte 512 + 136 * 2 = 784, in the second of two 512-byte planes, is the one that is not zero.
  planes[512 + (128 + kIndex) * 2] = static_cast<uint8_t>(-100);
  out.PrepareHuffmanEncoder(true);
  out.Encode(planes.data(), planes.size());
  // Finish has to come before the file is rewound and read, so that the coded bytes are in it.
  ASSERT_OK(out.Finish());

  file.Seek(0);
  TOVAKDecodeContext in(256);
  in.AttachInputFile(&file);
  HUXDecoder decoder;
  ASSERT_OK(decoder.Initialize(LossyInfo(5, -4, 1, 8)));
  Samples decoded(512);
  // Without the flag the call must fail, and must leave the input where it was: the next call
  // decodes the same block from the same context.
  EXPECT_TRUE(decoder.DecodeSound(in, {.sample_count = 512}, decoded.data()).Failed());
  ASSERT_OK(decoder.DecodeSound(in, {.flags = 1, .sample_count = 512}, decoded.data()));

  // Interpolates between weight 1 at index 6 and 0.5 at index 12: for index 8 that is 1 - 0.5 * 2
  // / 6, about 0.833.
  const double weight = 1 - 0.5 * (kIndex - 6) / (12 - 6);
  // About -265: -100 * 50 is scaled by sqrt(2 / 256), divided by the weight and shared between two
  // cosines.
  const double amplitude = -100.0 * kStep * std::sqrt(2.0 / 256) / weight / 2;
  for (size_t i = 0; i < 512; ++i) {
    const double phase = std::numbers::pi * static_cast<double>(2 * (i % 256) + 1) / 512;
    const double sum =
        std::cos(phase * kIndex) + (i < 256 ? -1 : 1) * std::cos(phase * (kIndex + 1));
    // Rounding to whole samples costs up to 0.5; the rest allows for floating-point error.
    ASSERT_NEAR(decoded[i], amplitude * sum, 0.51) << i;
  }
}

TEST(HuxPlayerThread, SeekingEqualsPlayingThrough) {
  const auto bytes = MakeHuxFile(LossyInfo(261, -16, 2, 9), BytesOf(Music(20000, 2)));
  const Samples whole = DecodeFile(bytes);
  for (const int32_t queue_length : {0, -1, 1, 30}) {
    EMemoryFile file(bytes);
    HUXDynamicPlayer player;
    ASSERT_OK(player.Open(file, queue_length));
    // Jumps forwards and backwards, with 4499 and 4500 on either side of a block boundary and
    // 19999 as the last sample.
    for (const uint32_t sample : {7700, 9100, 19999, 0, 1500, 16000, 4499, 4500, 3}) {
      const auto block = player.GetBlockAt(sample);
      ASSERT_TRUE(block) << sample;
      const Samples samples = SamplesOf(block->samples);
      // Blocks hold 1500 stereo samples of four bytes. Sample 7700 is 200 into block 5, so its
      // offset is 800 and the block starts at whole[15000].
      EXPECT_EQ(block->offset, sample % 1500 * 4);
      EXPECT_TRUE(std::equal(samples.begin(), samples.end(), &whole[sample / 1500 * 3000]));
      // Sample 19999 lies in the final, shorter block, so the one after it is the first again.
      EXPECT_EQ(player.IsNextBlockAtStart(), sample == 19999);
      if (sample == 1500) {
        // One past the end yields no block, and the seeks that follow must still work.
        EXPECT_FALSE(player.GetBlockAt(20000));
      }
    }
  }
}

TEST(HuxPlayerThread, EveryModeAndItsSharersPlayTheSame) {
  const Samples ramp = Ramp(7000);
  const auto bytes = MakeHuxFile(LosslessInfo(), BytesOf(ramp), 0, "#rewind-point\r\n2000\r\n");
  for (const Mode mode : {Mode::kStreamFromFile, Mode::kStreamFromMemory, Mode::kDecoded}) {
    EMemoryFile file(bytes);
    HUXSoundStream owner;
    ASSERT_OK(owner.Open(file, mode));
    OfflineMixer mixer;
    HUXSoundStream stream(&mixer.server);
    ASSERT_OK(stream.ShareData(owner));

    // The decoded mode loops to the very start; the streaming modes loop to the rewind point
    // stored in the file.
    const std::ptrdiff_t rewind = mode == Mode::kDecoded ? 0 : 2000;
    ASSERT_OK(stream.Play(true));
    mixer.Run(9000);
    // Of 9000 samples, 7000 reach the end and 2000 follow the loop: position 4000 when streaming,
    // 2000 when decoded.
    EXPECT_EQ(stream.GetPosition(), 2000u + rewind);
    ASSERT_OK(stream.PlaySection(100, -1, false, -1));
    EXPECT_EQ(stream.GetPosition(), 100u);
    // From sample 100 there are 6900 left and no loop, so 10000 is enough for playback to stop by
    // itself.
    mixer.Run(10000);
    EXPECT_FALSE(stream.IsPlaying());

    Samples expected = ramp;
    // Two values per stereo sample: the 2000 looped samples are 4000 values, and the section from
    // sample 100 starts at value 200.
    expected.insert(expected.end(), ramp.begin() + 2 * rewind, ramp.begin() + 2 * rewind + 4000);
    expected.insert(expected.end(), ramp.begin() + 200, ramp.end());
    EXPECT_TRUE(WithoutSilence(mixer.Finish(0)) == expected);
  }
}

}  // namespace
}  // namespace pimora::test
