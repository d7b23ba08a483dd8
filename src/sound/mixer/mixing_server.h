// The software mixer. It converts any number of sources to one format and has three ways out:
//
//   wave out     it mixes into two alternating blocks, which are queued on the audio output
//   DirectSound  each source gets a looping voice of two blocks, and the output mixes the voices
//   silent       like wave out, but a clock stands in for the device and the blocks go to a sink
//
// Output frames are numbered from the opening, and frame t lies at t modulo two blocks in the ring.
// Mixing keeps one block ahead of what is heard. That does not make a long block sluggish: a source
// that starts, pauses or changes its volume is patched into the part that is already mixed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sound/device/wave_out_device.h"
#include "sound/mixer/block_ring.h"

namespace pimora {

class EStreamBuffer;

struct MixerSettings {
  uint32_t buffering_time = 500;  // Milliseconds in one block, before rounding up.
  uint32_t quantum_time = 33;     // The longest pause between two rounds of mixing.
  uint32_t frequency = 44100;
  uint32_t channels = 2;
  uint32_t bits_per_sample = 16;
};

class EWaveMixingServer : public EWaveOutDevice {
  ZAM_CLASS(EWaveMixingServer, EWaveOutDevice);

  EWaveMixingServer();
  ~EWaveMixingServer() override;

  // Each closes the mixer first.
  ZAMError OpenWaveOut(const MixerSettings& settings);
  ZAMError OpenDirectSound(const MixerSettings& settings);
  ZAMError OpenSilent(const MixerSettings& settings);
  void Close() override;

  // Silent mode without a clock: time passes only in AdvanceSilent(), and every finished block is
  // appended to `sink`, which is borrowed until Close() has added the last two.
  ZAMError InitSilent(EStreamBuffer& sink, const MixerSettings& settings);
  void AdvanceSilent(uint64_t frames);

  // Starts the source `delay` milliseconds from now, or appends to it if it is playing.
  ZAMError QueueBuffer(EWaveStreamBuffer& source, const WaveBufferHandle& buffer, uint32_t delay);

  ZAMError UnprepareBuffer(const WaveBufferHandle& buffer) override;
  ZAMError WriteBuffer(EWaveStreamBuffer& source, const WaveBufferHandle& buffer) override;
  ZAMError StopStream(EWaveStreamBuffer& source) override;
  ZAMError PauseStream(EWaveStreamBuffer& source) override;
  ZAMError RestartStream(EWaveStreamBuffer& source) override;
  ZAMError Pause() override;
  ZAMError Restart() override;
  uint64_t GetStreamPosition(const EWaveStreamBuffer& source) override;
  ZAMError SetVolume(DeviceVolume volume) override;
  ZAMError SetStreamVolume(EWaveStreamBuffer& source, StereoGain gain) override;

  uint32_t GetBlockLength() const { return ring_.BlockLength(); }  // In frames.

 protected:
  void ThreadLoop() override;
  void OnBufferDone() override;
  virtual void UpdateChannels();

 private:
  enum class Mode { kWaveOut, kDirectSound, kSilent };

  // Milliseconds between a change and the first sample that it touches.
  static constexpr uint32_t kChangeDelay = 33;

  // mixing_server.cpp: the outputs and the passing of time.
  ZAMError Configure(Mode mode, const MixerSettings& settings);
  void SilentThreadLoop();
  void SwapSilentBlock();
  int64_t HeardFrame() const;
  int64_t FirstChangeableFrame(uint32_t delay) const;
  void MixAhead(int64_t end);
  std::span<uint8_t> BlockAt(int64_t first) { return ring_.At(first, GetBlockLength()); }
  void RetireBlock();
  void FillBlock(int64_t first, uint32_t count);
  void Publish(int64_t first, uint32_t count);

  // mixing_server_streams.cpp: the sources.
  EWaveMixingChannel* FindChannel(const EWaveStreamBuffer& source) const;
  ZAMError AttachChannel(EWaveStreamBuffer& source);
  void StartChannel(EWaveMixingChannel& channel, uint32_t delay);
  void MixChannel(EWaveMixingChannel& channel, int64_t first, uint32_t count);
  void RemixChannel(EWaveMixingChannel& channel, int64_t from, StereoGain gain);
  uint64_t PositionOf(const EWaveMixingChannel& channel) const;
  void RetireBuffers();
  void RemoveChannel(EWaveMixingChannel& channel);

  Mode mode_ = Mode::kWaveOut;
  uint32_t timer_period_ = 33;
  BlockRing ring_;
  int64_t played_frames_ = 0;  // Where the current block starts.
  int64_t mixed_end_ = 0;
  uint32_t silent_position_ = 0;  // Within the current block.
  EStreamBuffer* sink_ = nullptr;
  std::vector<EWaveMixingChannel*> channels_;  // Each belongs to its source.
};

}  // namespace pimora
