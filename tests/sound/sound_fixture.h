// Signals, HUX files and a mixer that runs only when it is told to.
#pragma once

#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "image/yav/animation_writer.h"
#include "sound/mixer/mixing_server.h"
#include "support/printers.h"

namespace pimora::test {

using Samples = std::vector<int16_t>;

inline constexpr WaveFormat kStereo = WaveFormat::Pcm(2, 44100, 16);
inline constexpr MixerSettings kShortBlocks{.buffering_time = 50};

// A view, not a copy: the samples must outlive it and must not be resized meanwhile.
inline std::span<const uint8_t> BytesOf(const Samples& samples) {
  return {reinterpret_cast<const uint8_t*>(samples.data()), 2 * samples.size()};
}

template <class Bytes>
Samples SamplesOf(const Bytes& bytes) {
  // An odd last byte is dropped: 7 bytes give 3 samples.
  Samples samples(bytes.size() / 2);
  // An empty vector may have a null pointer, which memcpy does not accept even for a size of 0.
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
  return samples;
}

// Stereo, never silent, and even, so that taking it out of a mix leaves nothing.
inline Samples Ramp(size_t frames) {
  Samples samples(2 * frames);
  // Runs from 2 to 32002, which still fits 16 bits, and starts again at sample 16001.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(2 + i % 16001 * 2);
  return samples;
}

// Removes zeros in the middle too. A comparison after it finds lost, repeated or reordered
// samples, but not a gap.
inline Samples WithoutSilence(Samples samples) {
  std::erase(samples, 0);
  return samples;
}

// Two chords with a burst of noise in the left one.
inline Samples Music(size_t frames, size_t channels) {
  Samples samples(frames * channels);
  uint32_t noise = 1;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double time = static_cast<double>(i / channels);
    const bool left = i % channels == 0;
    // Unsigned overflow wraps, and the start value is fixed, so the noise is the same on each run.
    noise = noise * 1664525 + 1013904223;
    // The shift leaves 14 bits, so the burst lies between -8192 and 8191. With both tones the peak
    // stays under 6000 + 3000 + 8192 = 17192, within 16 bits.
    const double burst = left && time > 2700 && time < 3000 ? (noise >> 18) - 8192.0 : 0;
    samples[i] = static_cast<int16_t>(6000 * std::sin(time * 0.05) +
                                      (left ? 3000 : -1500) * std::sin(time * 0.31) + burst);
  }
  return samples;
}

inline HUXSoundInfoHeader LosslessInfo(uint32_t channels = 2, uint32_t bits = 16) {
  return {.transformation = HUXSoundInfoHeader::kLossless,
          .architecture = HUXSoundInfoHeader::kHuffmanCoder,
          .channel_count = channels,
          .sample_rate = 44100,
          .bits_per_sample = bits};
}

// Blocks of 1500 samples, every third a key block.
inline std::vector<uint8_t> MakeHuxFile(const HUXSoundInfoHeader& info,
                                        std::span<const uint8_t> pcm, double quality = 0.5,
                                        std::string_view description = {}) {
  EMemoryFile file;
  YAVAnimationWriter writer;
  EXPECT_OK(writer.Open(file, YAVAnimationWriter::Title::kSound));
  EXPECT_OK(writer.BeginFileHeader(0, 3, 1));
  EXPECT_OK(writer.WriteSoundInfo(info));
  if (!description.empty()) {
    EXPECT_OK(writer.WriteDescription(description.data(), description.size()));
  }
  EXPECT_OK(writer.EndFileHeader());
  writer.SetSoundParameters({.Quality = quality});
  EXPECT_OK(writer.BeginStream());
  while (!pcm.empty()) {
    // The last block may be short: 4000 stereo frames of 16 bits are written as 1500, 1500 and
    // 1000.
    const size_t size = std::min<size_t>(pcm.size(), 1500 * info.BytesPerFrame());
    EXPECT_OK(
        writer.WriteSoundData(pcm.data(), static_cast<uint32_t>(size / info.BytesPerFrame())));
    pcm = pcm.subspan(size);
  }
  EXPECT_OK(writer.EndStream(0));
  EXPECT_OK(writer.Close());
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

struct OfflineMixer {
  explicit OfflineMixer(const MixerSettings& settings = kShortBlocks) {
    EXPECT_OK(server.InitSilent(sink, settings));
  }

  void Run(uint32_t frames) {
    // Moves at most 1000 frames at a time: 2500 become 1000, 1000 and 500.
    for (; frames > 1000; frames -= 1000) server.AdvanceSilent(1000);
    server.AdvanceSilent(frames);
  }

  // Everything that was heard.
  Samples Finish(uint32_t frames) {
    // The server is closed before the sink is read, so nothing can be played on this mixer
    // afterwards.
    Run(frames);
    server.Close();
    return SamplesOf(sink.GetReadBuffer());
  }

  // Declared before the server that writes to it, and so destroyed after it.
  EStreamBuffer sink;
  EWaveMixingServer server;
};

}  // namespace pimora::test
