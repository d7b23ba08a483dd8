// A movie's sound on its way to the mixer, and the movie's clock. Pictures follow the sound while
// it plays, so that the two cannot drift apart, and the system's time when there is none.
//
// The player's thread adds blocks and the mixer's takes them, both under the mixer's lock.
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "sound/wave_stream_buffer.h"

namespace pimora {

class MovieSoundtrack : public EWaveStreamBuffer {
  ZAM_CLASS(MovieSoundtrack, EWaveStreamBuffer);

  ~MovieSoundtrack() override { Stop(); }

  // False, and silent, without a mixer or for a format that it cannot play.
  bool Open(EWaveOutDevice* mixer, const WaveFormat& format);
  void Close();

  // Blocks that are added while stopped wait for Start(), which also starts the clock from 0.
  // False for a block that will not be heard.
  bool Add(std::vector<uint8_t> samples);
  void Start();
  // Drops what has not been heard.
  void Stop();

  // Milliseconds since Start(), and the length of all that was added.
  uint32_t GetPlayTime();
  uint32_t GetAddedTime() const { return SamplesToMilliseconds(samples_added_); }

  void OnBufferDone(const WaveBufferHandle& buffer) override;
  WaveBufferHandle GetNextBuffer(EWaveOutDevice& device) override;

 private:
  enum class State { kStopped, kFlowing, kStarved };

  void StartStream();

  EWaveOutDevice* mixer_ = nullptr;
  State state_ = State::kStopped;
  std::map<uint64_t, std::vector<uint8_t>> blocks_;  // By handle, until they have been heard.
  std::deque<WaveBufferHandle> waiting_;
  uint64_t samples_added_ = 0;
  uint64_t samples_handed_ = 0;
  uint64_t sample_base_ = 0;  // Those handed over before the stream last started.
  std::optional<uint32_t> start_time_;
};

}  // namespace pimora
