// Reads the input as a WAVE file and plays it, looping, through the mixer.
#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "sound/mixer/mixing_server.h"
#include "sound/wave/wave_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  EMemoryFile file;
  file.Open(data, size);
  EStreamBuffer sink;
  EWaveMixingServer mixer;
  EWaveSound sound(&mixer);
  sound.ReadWave(file).Ignore();
  // Both of these are only slow: a very high rate, and a codec restarted for every few samples.
  if (!sound.GetFormat() || sound.GetFormat()->sample_rate > 200000) return 0;
  const bool loop = sound.GetFormat()->IsPcm();

  mixer.InitSilent(sink, {.buffering_time = 1}).Ignore();
  sound.PlayFrom(1, loop, nullptr, 0, 2).Ignore();
  mixer.AdvanceSilent(100);
  sound.Pause().Ignore();
  sound.Restart().Ignore();
  sound.PlaySection(3, 40, false, 0).Ignore();
  mixer.AdvanceSilent(100);
  return 0;
}
