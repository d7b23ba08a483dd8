/*
 * Checks how wave data is converted, mixed and played, from the bare sample kernels up to devices
 * that run in real time. In the mixer tests a sound is bound to an offline mixer, time is moved by
 * hand, and the output is compared with a computed ramp or with what SoX and FFmpeg produce. The
 * device tests let real time pass and read back what SDL's disk driver wrote, so the device has to
 * be closed before its file is read. Ramps contain no zero, which lets silence be stripped before
 * comparing.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "platform/threads/clock.h"
#include "sound/mixer/sample_kernels.h"
#include "sound/wave/sound_effect_3d.h"
#include "sound_fixture.h"
#include "support/scoped_variable.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

using testing::ElementsAre;

constexpr WaveFormat kMono = WaveFormat::Pcm(1, 44100, 16);

// The view points into the vector, so it is valid only until the vector is resized or destroyed.
std::span<uint8_t> Writable(Samples& samples) {
  return {reinterpret_cast<uint8_t*>(samples.data()), 2 * samples.size()};
}

ZAMError Load(EWaveSound& sound, const std::string& bytes) {
  EMemoryFile file;
  file.Open(bytes.data(), bytes.size());
  return sound.ReadWave(file);
}

// Only the start is compared, because Finish runs on past the end of the sound and leaves a silent
// tail. An empty expectation fails, or a tool that wrote no samples would let the test pass
// unnoticed.
void ExpectStartsNear(const Samples& actual, const Samples& expected, int tolerance) {
  ASSERT_FALSE(expected.empty());
  ASSERT_GE(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(actual[i], expected[i], tolerance) << i;
}

TEST(SampleKernels, GainsAreCoarseAndCapped) {
  const Samples source{16000};
  Samples mix{0};
  ASSERT_OK(MixSamples(kMono, Writable(mix), BytesOf(source).data(), {0.7f, 0}));
  // An exact 0.7 would give 11200; the gain falls to a coarser step, and 11000 is 11/16 of 16000.
  EXPECT_EQ(mix[0], 11000);
  ASSERT_OK(RemixSamples(kMono, Writable(mix), BytesOf(source).data(), {2, 0}, {0.7f, 0}));
  // The share mixed in at 0.7 is taken out and the sample put back at gain 2, which counts as 1:
  // 11000 - 11000 + 16000. Without the cap it would be 32000.
  EXPECT_EQ(mix[0], 16000);
  ASSERT_OK(RemixSamples(kMono, Writable(mix), BytesOf(source).data(), {1, 0}, {2, 0}));
  // The old gain has to be capped as well when it is taken out. Removing 2 * 16000 and adding
  // 16000 would leave 0.
  EXPECT_EQ(mix[0], 16000);
}

TEST(SampleKernels, ResamplesInThreeWays) {
  const auto convert = [](uint32_t rate, const Samples& source, size_t count) {
    Samples output(count);
    EXPECT_OK(
        ConvertSamples(kMono, Writable(output), WaveFormat::Pcm(1, rate, 16), BytesOf(source)));
    return output;
  };
  // Doubling the rate puts a value between neighbours: 50 between 0 and 100, 75 between 100 and
  // 49. The last sample has no neighbour, and its second value is half of it, 49 to 24.
  EXPECT_THAT(convert(22050, {0, 100, 49}, 6), ElementsAre(0, 50, 100, 75, 49, 24));
  // Halving the rate averages pairs and rounds down, so -1 and -2 give -2 rather than -1.
  EXPECT_THAT(convert(88200, {0, 100, -1, -2}, 2), ElementsAre(50, -2));
  // Other ratios interpolate. The step is 33075 / 44100 = 0.75, so the outputs lie at 0, 0.75, 1.5
  // and 2.25; the last is past the final sample and holds its 800.
  EXPECT_THAT(convert(33075, {0, 400, 800}, 4), ElementsAre(0, 300, 600, 800));
}

TEST(Mixer, AgreesWithSox) {
  const ScratchDirectory folder;
  ASSERT_EQ(RunCommand("cd " + folder.Path() +
                       " && sox -D -n -r 44100 -b 16 -c 2 a.wav synth 0.4 sine 440 sine 90 vol 0.5"
                       " && sox -D -n -r 44100 -b 16 -c 2 b.wav synth 0.3 square 70 vol 0.4"
                       " && sox -D -m -v 1 a.wav -v 0.5 b.wav mix.raw")
                .status,
            0);
  OfflineMixer mixer;
  EWaveSound first(&mixer.server);
  EWaveSound second(&mixer.server);
  ASSERT_OK(Load(first, folder.Read("a.wav")));
  ASSERT_OK(Load(second, folder.Read("b.wav")));
  ASSERT_OK(first.Play());
  ASSERT_OK(second.Play());
  // No time has passed since Play, so the new volume applies from the first frame, as it does in
  // SoX's mix.
  ASSERT_OK(second.SetVolume(0.5, 0.5));
  // The longer file lasts 0.4 s, which is 17640 frames, so 20000 frames cover both. The tolerance
  // of 2 leaves room for different rounding.
  ExpectStartsNear(mixer.Finish(20000), SamplesOf(folder.Read("mix.raw")), 2);
}

TEST(Mixer, DecodesCompressedWavesAsFfmpegDoes) {
  const ScratchDirectory folder;
  std::string command = "cd " + folder.Path() + " && ffmpeg -v error -f lavfi -i sine=d=0.3";
  std::string inputs = " && ffmpeg -v error";
  std::string outputs;
  const std::vector<std::string> codecs{"adpcm_ms", "adpcm_ima_wav", "pcm_mulaw", "mp2"};
  // The first ffmpeg run writes one WAV per codec. The second reads them all, and its i-th map
  // sends input i to the i-th raw file, so inputs and outputs must be added in the same order.
  for (size_t i = 0; i < codecs.size(); ++i) {
    command += " -ac 2 -t 0.3 -c:a " + codecs[i] + " " + codecs[i] + ".wav";
    inputs += " -i " + codecs[i] + ".wav";
    outputs += " -map " + std::to_string(i) + " -f s16le " + codecs[i] + ".raw";
  }
  ASSERT_EQ(RunCommand(command + inputs + outputs).status, 0);

  for (const std::string& codec : codecs) {
    SCOPED_TRACE(codec);
    OfflineMixer mixer;
    EWaveSound sound(&mixer.server);
    ASSERT_OK(Load(sound, folder.Read(codec + ".wav")));
    const Samples expected = SamplesOf(folder.Read(codec + ".raw"));
    // The raw file holds two channels, so half its sample count is the length in frames.
    EXPECT_NEAR(sound.BytesToSamples(static_cast<uint32_t>(sound.GetData().size())),
                static_cast<double>(expected.size()) / 2, 10);
    ASSERT_OK(sound.Play());
    ExpectStartsNear(mixer.Finish(20000), expected, 1);
  }
}

TEST(Mixer, ResampledTonesKeepTheirPitch) {
  for (const uint32_t rate : {8000, 11025, 48000, 88200}) {
    std::vector<uint8_t> tone(rate);
    // The level flips 1000 times a second between 56 and 200, which lie equally far from 128, the
    // silence of 8-bit data. At 8000 Hz that is a flip after 8 samples.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = i * 1000 / rate % 2 ? 200 : 56;
    OfflineMixer mixer;
    EWaveSound sound(&mixer.server);
    ASSERT_OK(sound.SetData(WaveFormat::Pcm(1, rate, 8), tone));
    ASSERT_OK(sound.Play());
    const Samples heard = mixer.Finish(44100);
    int crossings = 0;
    // Looks at the left channel only. 44100 interleaved samples are 22050 frames, half a second,
    // so about 500 of the 1000 flips per second are expected.
    for (size_t i = 2; i < 44100; i += 2) crossings += (heard[i] < 0) != (heard[i - 2] < 0);
    EXPECT_NEAR(crossings, 500, 3) << rate;
  }
}

TEST(Mixer, LoopsWithoutAGapAndKnowsItsPosition) {
  const Samples ramp = Ramp(6000);
  OfflineMixer mixer;
  EWaveSound sound(&mixer.server);
  ASSERT_OK(sound.SetData(kStereo, BytesOf(ramp)));
  ASSERT_OK(sound.PlaySection(0, 5000, true, 1000));
  Samples expected;
  for (uint32_t frame = 0; frame < 20000; ++frame) {
    // Frames 0 to 4999 play once, then 1000 to 4999 repeat: frame 9500 is at 1000 + 4500 % 4000 =
    // 1500. The ramp's last 1000 frames lie outside the section and must not be heard.
    const uint32_t position = frame < 5000 ? frame : 1000 + (frame - 5000) % 4000;
    expected.insert(expected.end(), &ramp[2 * position], &ramp[2 * position + 2]);
    // The position is checked before the mixer moves on by 500 frames, so 40 such steps make up
    // the 20000 expected frames.
    if (frame % 500 != 0) continue;
    EXPECT_EQ(sound.GetPosition(), position);
    mixer.Run(500);
  }
  EXPECT_EQ(WithoutSilence(mixer.Finish(0)), expected);
}

TEST(Mixer, AReplayAfterPauseAndStopStartsClean) {
  const Samples ramp = Ramp(10000);
  OfflineMixer mixer;
  EWaveSound sound(&mixer.server);
  ASSERT_OK(sound.SetData(kStereo, BytesOf(ramp)));
  ASSERT_OK(sound.Play());
  ASSERT_OK(sound.Pause());
  ASSERT_OK(sound.Stop());
  ASSERT_OK(sound.PlayLoop(10000, true));  // No loop at all.
  mixer.Run(3000);
  ASSERT_OK(sound.Pause());
  // Time goes on during the pause, but the position must stay at 3000.
  mixer.Run(9000);
  EXPECT_EQ(sound.GetPosition(), 3000u);
  ASSERT_OK(sound.Restart());
  // Only 7000 frames are left, so the other 3000 would reveal an unwanted repeat.
  mixer.Run(10000);
  EXPECT_FALSE(sound.IsPlaying());
  EXPECT_EQ(WithoutSilence(mixer.Finish(0)), ramp);
}

TEST(Mixer, SourcesMayGoAwayWhilePlaying) {
  OfflineMixer mixer;
  EWaveSound survivor(&mixer.server);
  ASSERT_OK(survivor.SetData(kStereo, BytesOf(Ramp(100))));
  {
    E3DSoundEffect doomed(&mixer.server);
    ASSERT_OK(doomed.ShareData(survivor));
    doomed.SetPosition({0.5, 0, 0}, false);
    ASSERT_OK(doomed.UpdateVolume());
    EXPECT_THAT(doomed.GetGain(), ElementsAre(0, 2));
    ASSERT_OK(doomed.Play(true));
  }
  // The looping sound was destroyed before any time passed, so none of these 9000 frames may
  // contain it.
  mixer.Run(9000);
  ASSERT_OK(survivor.Play(true));
  // Finish(0) closes the mixer without moving time, so the survivor was started but is not heard
  // either.
  EXPECT_THAT(WithoutSilence(mixer.Finish(0)), testing::IsEmpty());
  EXPECT_FALSE(survivor.IsPlaying());
  // The path turns the UTF-16 message into a narrow string that can be compared and printed.
  EXPECT_STREQ(std::filesystem::path(survivor.Play().Text()).c_str(),
               "音声出力デバイスが開かれていません。");
}

// Each mixer hears the sound for its first 2000 frames at most, and never after.
TEST(Mixer, ASoundLeavesItsMixerBeforeItChangesDeviceOrData) {
  const Samples ramp = Ramp(100);
  OfflineMixer first;
  OfflineMixer second;
  EWaveSound sound(&first.server);
  ASSERT_OK(sound.SetData(kStereo, BytesOf(ramp)));
  ASSERT_OK(sound.Play(true));
  first.Run(2000);
  // The sound is still looping here. The change of device itself has to take it out of the first
  // mixer, as SetData below has to take it out of the second.
  sound.SetOutputDevice(&second.server);
  first.Run(3000);
  ASSERT_OK(sound.Play(true));
  second.Run(2000);
  ASSERT_OK(sound.SetData(kStereo, BytesOf(ramp)));
  EXPECT_FALSE(sound.IsPlaying());
  second.Run(3000);

  for (OfflineMixer* mixer : {&first, &second}) {
    const Samples heard = mixer->Finish(0);
    ASSERT_GE(heard.size(), 2 * 5000u);
    EXPECT_FALSE(WithoutSilence({heard.begin(), heard.begin() + 2 * 2000}).empty());
    // Each mixer ran for 2000 frames with the sound and 3000 without it. A frame is two samples,
    // hence the split at sample 4000.
    EXPECT_TRUE(WithoutSilence({heard.begin() + 2 * 2000, heard.end()}).empty());
  }
}

TEST(WaveFile, TakesOddChunksWithOrWithoutPaddingAndRefusesDamage) {
  EWaveSound sound;
  ASSERT_OK(sound.SetData(kStereo, BytesOf(Ramp(5))));
  EMemoryFile file;
  ASSERT_OK(sound.WriteWave(file));
  const std::string good(file.GetBytes().begin(), file.GetBytes().end());
  // The length is given because the text contains null bytes. The chunk's body of 3 bytes is odd,
  // and RIFF asks for a padding byte that some files lack.
  const std::string odd("LIST\3\0\0\0abc", 11);
  for (const std::string& chunk : {odd, odd + '\0'}) {
    // 12 is the end of the RIFF header and 38 the end of the format chunk. The later place is
    // filled first, so that 12 and 38 both still refer to the untouched file.
    ASSERT_OK(Load(sound, std::string(good).insert(38, chunk).insert(12, chunk)));
    EXPECT_EQ(SamplesOf(sound.GetData()), Ramp(5));
  }

  const auto error = [&](const std::string& bytes) {
    return std::u16string(Load(sound, bytes).Text());
  };
  // The cuts fall inside successive parts: 11 is within the 12 bytes of the RIFF header, 40 within
  // the data chunk's header at 38 to 45, and 50 leaves 4 of the 20 data bytes.
  EXPECT_EQ(error(good.substr(0, 11)), u"音声ヘッダの読みこみに失敗しました。");
  EXPECT_EQ(error(good.substr(0, 40)), u"無効な音声データヘッダです。");
  EXPECT_EQ(error(good.substr(0, 50)), u"音声データの読み込みに失敗しました。");
  // Bytes 24 to 27 hold the sample rate, which becomes 0.
  EXPECT_EQ(error(std::string(good).replace(24, 4, 4, '\0')),
            u"音声フォーマットの読み込みに失敗しました。");
}

// A plain device, or a mixer in either mode, heard through SDL's disk driver.
class DiskDevice {
 public:
  static constexpr std::string_view kKinds[] = {"plain", "blocks", "voices"};

  explicit DiskDevice(std::string_view kind) : kind_(kind) {}

  ZAMError Open() {
    if (kind_ == "plain") return plain_.Open(kStereo);
    return kind_ == "blocks" ? mixer_.OpenWaveOut({.buffering_time = 250})
                             : mixer_.OpenDirectSound({.buffering_time = 250});
  }
  EWaveOutDevice& Device() { return kind_ == "plain" ? plain_ : mixer_; }

  Samples Heard() {
    Device().Close();
    return SamplesOf(folder_.Read("out.raw"));
  }

 private:
  std::string_view kind_;
  // The order of members matters: the path needs the folder, and the devices, declared last, are
  // destroyed while the folder and both variables still exist.
  ScratchDirectory folder_;
  ScopedVariable driver_{"SDL_AUDIODRIVER", "disk"};
  ScopedVariable path_{"SDL_DISKAUDIOFILE", folder_.Path("out.raw")};
  EWaveOutDevice plain_;
  EWaveMixingServer mixer_;
};

TEST(DeviceThread, EveryKindOfDevicePlaysEachSampleOnceAcrossAPause) {
  const Samples ramp = Ramp(22050);
  for (const std::string_view kind : DiskDevice::kKinds) {
    SCOPED_TRACE(kind);
    DiskDevice disk(kind);
    ASSERT_OK(disk.Open());

    // Declared before the sound, so that the event and the counter outlive the sound that signals
    // them.
    platform::Event ended;
    std::atomic<int> notices = 0;
    EWaveSound sound(&disk.Device());
    sound.SetEndNotice([&](EWaveSound&) { ++notices; });
    ASSERT_OK(sound.SetData(kStereo, BytesOf(ramp)));
    ASSERT_OK(sound.Play(false, &ended));
    while (sound.IsPlaying() && sound.GetPosition() < 3000) platform::Sleep(5);
    ASSERT_OK(sound.Pause());
    platform::Sleep(60);
    ASSERT_OK(sound.Restart());
    ASSERT_TRUE(ended.Wait(20000));
    // Waiting for the end first keeps the closing of the device from cutting off the last samples.
    const Samples heard = disk.Heard();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(WithoutSilence(heard) == ramp);
  }
}

TEST(DeviceThread, EveryKindOfDeviceLoopsWithoutAGap) {
  const Samples ramp = Ramp(4410);
  // The first pass is the whole ramp and later ones start at frame 1000. The list is made longer
  // than the loop below should need, as it also bounds what may be heard.
  Samples passes(ramp);
  while (passes.size() < 44100 * 2)
    passes.insert(passes.end(), ramp.begin() + 2 * 1000, ramp.end());
  for (const std::string_view kind : DiskDevice::kKinds) {
    SCOPED_TRACE(kind);
    DiskDevice disk(kind);
    ASSERT_OK(disk.Open());
    EWaveSound sound(&disk.Device());
    ASSERT_OK(sound.SetData(kStereo, BytesOf(ramp)));
    ASSERT_OK(sound.PlaySection(0, -1, true, 1000));
    for (uint64_t wraps = 0, last = 0; wraps < 3;) {
      platform::Sleep(5);
      const uint64_t position = sound.GetPosition();
      // A position smaller than the last one means that the loop went back to its start.
      wraps += position < last;
      last = position;
    }
    ASSERT_OK(sound.Stop());

    // Only the silence before the start and after the stop is taken away, and the stop may cut
    // the last pass anywhere.
    Samples heard = disk.Heard();
    const auto sounding = [](int16_t sample) { return sample != 0; };
    // Zeros are cut from the two ends only. WithoutSilence would also remove a gap between passes,
    // which is what this test looks for.
    heard.erase(std::find_if(heard.rbegin(), heard.rend(), sounding).base(), heard.end());
    heard.erase(heard.begin(), std::ranges::find_if(heard, sounding));
    // 17640 samples are more than the first pass and one repeat, 8820 + 6820, so the loop was
    // heard to return twice.
    ASSERT_GT(heard.size(), 2 * ramp.size());
    ASSERT_LE(heard.size(), passes.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), passes.begin()));
  }
}

TEST(DeviceThread, WithoutADeviceTimeStillPasses) {
  const ScopedVariable driver("SDL_AUDIODRIVER", "none");
  EWaveMixingServer mixer;
  EXPECT_TRUE(mixer.OpenDirectSound({}).Failed());
  EXPECT_TRUE(mixer.OpenWaveOut({}).Failed());
  ASSERT_OK(mixer.OpenSilent({}));
  EXPECT_EQ(mixer.GetBlockLength(), 6 * 4096u);

  platform::Event ended;
  EWaveSound sound(&mixer);
  ASSERT_OK(sound.SetData(kStereo, BytesOf(Ramp(8820))));
  const uint64_t start = platform::RealMilliseconds();
  ASSERT_OK(sound.Play(false, &ended));
  ASSERT_TRUE(ended.Wait(20000));
  // 8820 frames last 200 ms. The limit is lower to allow for coarse timing, yet fails if the sound
  // ends at once.
  EXPECT_GE(platform::RealMilliseconds() - start, 150u);
}

}  // namespace
}  // namespace pimora::test
