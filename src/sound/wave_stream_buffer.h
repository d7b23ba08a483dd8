// A source of samples: anything that an output device can play.
//
// A source registers a run of its own memory with the device (PrepareBuffer) and starts it
// (WriteBuffer). From then on the device pulls: it asks for the next buffer whenever it has used
// one up, and hands each back once it has been heard. Both calls come under the device's lock,
// mostly on the device's thread, so the lock order is device first, then the source's own lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/object.h"
#include "sound/sound_format.h"

namespace pimora {

class EWaveMixingChannel;
class EWaveOutDevice;
class EWaveStreamBuffer;

// Left, then right. 1.0 is full volume.
using StereoGain = std::array<float, 2>;

// Names registered sample data, which stays its source's. Ids are never reused, so a handle that
// has been unprepared is refused rather than mistaken for another.
struct WaveBufferHandle {
  uint64_t id = 0;
  EWaveStreamBuffer* source = nullptr;
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  explicit operator bool() const { return id != 0; }
  friend bool operator==(const WaveBufferHandle&, const WaveBufferHandle&) = default;
};

class EWaveStreamBuffer : public ZAMObject {
  ZAM_CLASS(EWaveStreamBuffer, ZAMObject);

  EWaveStreamBuffer();
  // A subclass calls LeaveDevice() in its own destructor, while it can still take the callbacks.
  ~EWaveStreamBuffer() override;

  // The device no longer reads the buffer, and unprepares it afterwards if the source has not.
  virtual void OnBufferDone(const WaveBufferHandle& /*buffer*/) {}
  // A null handle when there is nothing more for now.
  virtual WaveBufferHandle GetNextBuffer(EWaveOutDevice& /*device*/) { return {}; }

  const SoundFormat* GetFormat() const { return format_ ? &*format_ : nullptr; }
  // Both stop the source. A format that cannot be played is refused and leaves none.
  ZAMError SetFormat(const SoundFormat& format);
  void ClearFormat();

  // Samples count for one channel. Compressed data is measured in whole blocks, and as 0 when it
  // cannot be decoded.
  static uint32_t MillisecondsToSamples(const WaveFormat& format, uint32_t milliseconds);
  static uint32_t SamplesToMilliseconds(const WaveFormat& format, uint64_t samples);
  static uint32_t SamplesToBytes(const SoundFormat& format, uint32_t samples);
  static uint32_t BytesToSamples(const SoundFormat& format, uint32_t bytes);

  // The same in the source's format; 0 without one.
  uint32_t MillisecondsToSamples(uint32_t milliseconds) const;
  uint32_t SamplesToMilliseconds(uint64_t samples) const;
  uint32_t SamplesToBytes(uint32_t samples) const;
  uint32_t BytesToSamples(uint32_t bytes) const;

  bool IsPaused() const { return paused_; }
  StereoGain GetGain() const { return {gain_[0], gain_[1]}; }

 protected:
  // Stops the source on whichever device holds its buffers. No callback is running afterwards.
  // Call it without the source's own lock.
  void LeaveDevice();
  void DropMixingChannel();
  void ClearPausedMark() { paused_ = false; }

 private:
  friend class EWaveOutDevice;
  friend class EWaveMixingServer;

  void StoreGain(StereoGain gain);

  std::optional<SoundFormat> format_;
  std::atomic<bool> paused_ = false;
  std::array<std::atomic<float>, 2> gain_{1.0f, 1.0f};
  // Clearing this is the last thing that a device does to a source.
  std::atomic<EWaveOutDevice*> playing_on_ = nullptr;
  std::unique_ptr<EWaveMixingChannel> channel_;  // Kept between plays.
};

}  // namespace pimora
