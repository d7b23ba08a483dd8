// A sound from a HUX-coded YAV file. While it is streamed, each buffer that the device asks for is
// one freshly decoded block, so memory does not grow with its length. Once decoded, or when loaded
// with ReadWave(), it is a plain EWaveSound.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sound/hux/dynamic_player.h"
#include "sound/wave/wave_sound.h"

namespace pimora {

class HUXSoundStream : public EWaveSound {
  ZAM_CLASS(HUXSoundStream, EWaveSound);

  enum class Mode {
    kStreamFromFile = 0,  // The file is borrowed until the stream is closed.
    kStreamFromMemory = 1,
    kDecoded = 2,
  };

  using EWaveSound::EWaveSound;
  ~HUXSoundStream() override;

  ZAMError Open(ZAMFileObject& file, Mode mode);
  void CloseStream();
  void Close() override { CloseStream(); }
  // `other` must stay open while this sound is used.
  ZAMError ShareData(const EWaveSound& other) override;

  // While streaming, this starts at sample 0 and takes no delay.
  ZAMError PlayFrom(int32_t loop_start, bool loop, platform::Event* end_event,
                    uint32_t delay_milliseconds, uint32_t start) override;
  // While streaming, a negative `loop_start` stands for the rewind point.
  ZAMError PlaySection(uint32_t start, int32_t end, bool loop, int32_t loop_start) override;

  Mode GetMode() const { return mode_; }
  // From the "rewind-point" tag; 0 without one.
  uint32_t GetRewindPoint() const { return rewind_point_; }
  // For the header records of the file last opened, in any mode.
  const HUXDynamicPlayer& GetPlayer() const { return player_; }

  void OnBufferDone(const WaveBufferHandle& buffer) override;
  WaveBufferHandle GetNextBuffer(EWaveOutDevice& device) override;

 protected:
  uint32_t GetSampleCount() const override;

 private:
  bool IsStreaming() const { return mode_ != Mode::kDecoded; }
  ZAMError OpenPlayer(ZAMFileObject& file, Mode mode);
  ZAMError OpenShared(std::unique_ptr<ZAMFileObject> source, Mode mode);
  ZAMError DecodeEverything(const SoundFormat& format);
  WaveBufferHandle Lend(EWaveOutDevice& device, HUXDynamicPlayer::DecodedBlock block);

  Mode mode_ = Mode::kDecoded;
  uint32_t rewind_point_ = 0;
  bool block_was_cut_ = false;
  std::unique_ptr<ZAMFileObject> owned_source_;
  HUXDynamicPlayer player_;
  std::map<uint64_t, std::vector<uint8_t>> lent_blocks_;  // By the id of their buffer.
};

}  // namespace pimora
