// One source inside the mixer. It pulls the source's buffers, decodes them and converts them to the
// output format. It keeps a copy of what it delivered for the last two blocks, which is how a pause
// or a change of volume can take samples out of the mix again.
//
// Frames are numbered like the mixer's, or, when the channel has a voice of its own, from the start
// of that voice. A channel belongs to its source, and is used only under the mixer's lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "base/io/stream_buffer.h"
#include "sound/device/wave_out_device.h"
#include "sound/mixer/block_ring.h"

namespace pimora {

namespace platform {
class AudioVoice;
class WaveDecoder;
}  // namespace platform

class EWaveMixingChannel {
 public:
  explicit EWaveMixingChannel(EWaveStreamBuffer& source);
  ~EWaveMixingChannel();

  // Begins a play, paused at position 0. Of an earlier play only the memory is reused. `voice` is
  // null when the mixer mixes by itself.
  ZAMError Initialize(EWaveOutDevice& device, const WaveFormat& output_format,
                      uint32_t block_length, std::unique_ptr<platform::AudioVoice> voice);
  // Ends a play, and gives the buffers that the channel still held, oldest first.
  std::vector<WaveBufferHandle> Detach();

  EWaveStreamBuffer& Source() const { return source_; }
  bool IsPaused() const { return paused_; }
  bool IsExhausted() const { return waiting_.empty() && consumed_.empty(); }

  void Append(const WaveBufferHandle& buffer);
  // Converts a block in advance.
  void Prefill();

  // The next sample will be that of `frame`.
  void Resume(int64_t frame);
  // What was delivered for `frame` and later will be delivered again after Resume().
  void Suspend(int64_t frame);

  // Delivers the next samples as these frames, which lie in one block, and tells how many it had.
  uint32_t Fill(int64_t first, uint32_t count);
  std::span<const uint8_t> Delivered(int64_t first, uint32_t count) {
    return delivered_.At(first, count);
  }
  int64_t DeliveredStart() const { return delivered_start_; }
  int64_t DeliveredEnd() const { return delivered_end_; }

  // In samples of the source, while `frame` is being heard.
  uint64_t PositionAt(int64_t frame) const;
  // A buffer is marked once `position` has passed its end, and is due from the next marking on.
  void MarkPlayedBuffers(uint64_t position);
  WaveBufferHandle TakePlayedBuffer();

  // For a channel with a voice.
  void StartDirectSound();
  void PauseDirectSound();
  void UpdateDirectSound();
  int64_t GetDirectSoundPosition() const;
  void ApplyVolume(DeviceVolume master);

 private:
  struct ConsumedBuffer {
    WaveBufferHandle handle;
    uint64_t end_position = 0;
    bool played = false;
  };

  uint32_t Pull(std::span<uint8_t> output, int64_t produced_before);
  uint32_t PullPcm(std::span<uint8_t> output);
  uint32_t PullCompressed(std::span<uint8_t> output);
  uint32_t FramesIn(std::span<const uint8_t> output) const;
  uint64_t ToSourceSamples(int64_t frames) const;
  void FinishBuffer(int64_t end_frame);
  void WriteHalf(int64_t first);

  EWaveStreamBuffer& source_;
  EWaveOutDevice* device_ = nullptr;
  WaveFormat output_format_;
  WaveFormat pcm_format_;  // The source's, after decoding.

  std::deque<WaveBufferHandle> waiting_;  // The first is being read.
  uint32_t read_offset_ = 0;
  std::deque<ConsumedBuffer> consumed_;
  std::unique_ptr<platform::WaveDecoder> decoder_;
  std::vector<int16_t> decoded_;
  EStreamBuffer replay_;  // Converted already, and delivered before anything else.

  BlockRing delivered_;
  int64_t delivered_start_ = 0;
  int64_t delivered_end_ = 0;
  int64_t produced_frames_ = 0;

  bool paused_ = true;
  int64_t paused_position_ = 0;  // In output frames.
  int64_t start_position_ = 0;   // The frame of the source's first sample.

  std::unique_ptr<platform::AudioVoice> voice_;
  int64_t playing_half_ = 0;  // Its first frame.
};

}  // namespace pimora
