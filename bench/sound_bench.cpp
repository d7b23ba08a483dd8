// Mixing beside SDL's, and lossless HUX beside FLAC. Sizes are printed beside FLAC's and Vorbis's.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "compare.h"
#include "image/yav/animation_writer.h"
#include "sound/hux/sound_stream.h"
#include "sound/mixer/mixing_server.h"

namespace pimora::bench {
namespace {

constexpr uint32_t kRate = 44100;
// Two channels of 16 bits make four bytes for each moment of sound.
constexpr uint32_t kFrameSize = 4;
constexpr uint32_t kSeconds = 30;
constexpr size_t kVoices = 32;

// Plucked notes with overtones, over faint noise.
const std::vector<uint8_t>& Music() {
  // The music is made on the first call and kept. The generator starts from its default seed, so
  // each run encodes the same bytes and the printed sizes can be compared between runs.
  static const std::vector<uint8_t> music = [] {
    std::vector<int16_t> samples(2 * kRate * kSeconds);
    std::minstd_rand noise;
    for (size_t i = 0; i < samples.size(); ++i) {
      // Samples alternate left and right, so i / 2 counts moments. The age starts again after
      // 11,025 of them, a quarter of a second, when the next note is plucked.
      const auto age = static_cast<double>(i / 2 % (kRate / 4));
      // kRate / 2 samples are the same quarter second, so the first division numbers the notes.
      // Note 5 gives 35 % 24 = 11 semitones, and 0.03 * 2^(11/12) is about 0.057 radians per
      // moment, near 400 Hz.
      const double pitch = 0.03 * std::exp2(static_cast<double>(i / (kRate / 2) * 7 % 24) / 12);
      double value = static_cast<double>(noise() % 32);
      for (int overtone = 1; overtone < 6; ++overtone) {
        // The left channel is the louder. The overtones sum to at most 7000 * (1 + 1/2 + 1/3 + 1/4
        // + 1/5), about 15,983, and the noise adds up to 31, so the value fits in 16 bits.
        value += (i % 2 ? 5000 : 7000) * std::exp(-age / 5000) * std::sin(age * pitch * overtone) /
                 overtone;
      }
      samples[i] = static_cast<int16_t>(value);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    // The samples are local to this lambda, so their bytes are copied out.
    return std::vector<uint8_t>(bytes, bytes + 2 * samples.size());
  }();
  return music;
}

// A failed step ends the program, so no time is printed for work that was not done.
void Require(ZAMError result) {
  if (result.Failed()) std::abort();
}

std::vector<uint8_t> EncodeHux(bool lossless) {
  HUXSoundInfoHeader info{.transformation = HUXSoundInfoHeader::kLossless,
                          .architecture = HUXSoundInfoHeader::kHuffmanCoder,
                          .channel_count = 2,
                          .sample_rate = kRate,
                          .bits_per_sample = 16};
  HUXEncodeParameters parameters;
  // The preset is given the header too, so it is chosen before WriteSoundInfo puts that header
  // into the file. Lossless encoding keeps the default parameters.
  if (!lossless) Require(parameters.SetPreset(4, info));

  EMemoryFile file;
  YAVAnimationWriter writer;
  Require(writer.Open(file));
  Require(writer.BeginFileHeader(0, 4, 1));
  Require(writer.WriteSoundInfo(info));
  Require(writer.EndFileHeader());
  writer.SetSoundParameters(parameters);
  Require(writer.BeginStream());
  for (size_t second = 0; second < kSeconds; ++second) {
    // Each call takes one second, 176,400 bytes. The last starts at 29 * 176,400 = 5,115,600 and
    // ends exactly at the end of the music.
    Require(writer.WriteSoundData(&Music()[second * kRate * kFrameSize], kRate));
  }
  Require(writer.EndStream(kSeconds * 1000));
  Require(writer.Close());
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

void MixOurs(benchmark::State& state) {
  EStreamBuffer sink;
  EWaveMixingServer mixer;
  Require(mixer.InitSilent(sink, {}));
  // The sounds are declared after the mixer they play on, so they are destroyed before it.
  std::vector<EWaveSound> sounds(kVoices);
  for (EWaveSound& sound : sounds) {
    sound.SetOutputDevice(&mixer);
    Require(sound.AttachData(WaveFormat::Pcm(2, kRate, 16), Music()));
    Require(sound.SetVolume(0.25, 0.25));
    // Looping keeps all 32 voices sounding, however many blocks the benchmark asks for.
    Require(sound.Play(/*loop=*/true));
  }
  for (auto _ : state) {
    mixer.AdvanceSilent(1024);
    // The sink is emptied after each block, or it would grow for as long as the run lasts.
    sink.ConsumeReadBuffer(sink.GetLength());
  }
}

// The call that SDL_mixer makes for each of its channels.
void MixWithSdl(benchmark::State& state) {
  std::vector<uint8_t> output(1024 * kFrameSize);
  size_t offset = 0;
  for (auto _ : state) {
    // SDL adds each voice to what the buffer holds, so every block has to start from silence.
    std::ranges::fill(output, 0);
    for (size_t voice = 0; voice < kVoices; ++voice) {
      // SDL's full volume is 128, so 32 is the 0.25 that MixOurs sets.
      SDL_MixAudioFormat(output.data(), &Music()[offset], AUDIO_S16LSB, 1024 * kFrameSize, 32);
    }
    // The offset moves on by 4096 bytes and wraps after 1000 blocks, at 4,096,000. That is below
    // the 5,292,000 bytes of music, so a read stays inside it.
    offset = (offset + output.size()) % (1000 * output.size());
  }
}

// The music as the peers encode it, in files that go away at exit.
struct PeerFiles {
  PeerFiles() {
    // The raw file has no header, so sox is told rate, channels and sample format. The && chain
    // stops at the first command that fails.
    const std::string command = "cat >" + base + ".raw && sox -r 44100 -c 2 -b 16 -e signed " +
                                base + ".raw " + base + ".wav && flac -s " + base +
                                ".wav && oggenc -Q " + base + ".wav";
    FILE* pipe = popen(command.c_str(), "w");
    // pclose waits for the whole chain and returns its status, so the encoded files are complete
    // when the constructor ends, and a failed or missing tool aborts here.
    if (!pipe || !std::fwrite(Music().data(), Music().size(), 1, pipe) || pclose(pipe))
      std::abort();
  }
  ~PeerFiles() {
    for (const char* type : {".raw", ".wav", ".flac", ".ogg"}) std::remove((base + type).c_str());
  }

  std::string base =
      std::filesystem::temp_directory_path() / ("pimora-sound-" + std::to_string(getpid()));
};

}  // namespace

void RegisterComparisons() {
  // Static, so the files outlast registration and are still there when the flac command runs.
  static const PeerFiles peers;
  static const std::vector<uint8_t> lossless = EncodeHux(true);
  std::printf("Bytes: lossless HUX %zu, FLAC %ju; lossy HUX %zu, Vorbis %ju\n", lossless.size(),
              std::filesystem::file_size(peers.base + ".flac"), EncodeHux(false).size(),
              std::filesystem::file_size(peers.base + ".ogg"));

  Compare("mix 32 voices", MixOurs, "SDL", MixWithSdl, 1);
  const auto decode = [](benchmark::State& state) {
    for (auto _ : state) {
      EMemoryFile file;
      file.Open(lossless);
      // Both objects are new in each pass, so each pass decodes from the start. The stream is a
      // temporary, and its release is timed too.
      Require(HUXSoundStream().Open(file, HUXSoundStream::Mode::kDecoded));
    }
  };
  Compare("decode lossless sound", decode, "flac -d",
          Command("flac -sdc " + peers.base + ".flac >/dev/null"), 3);
}

}  // namespace pimora::bench
