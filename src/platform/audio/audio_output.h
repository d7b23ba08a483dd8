// One opening of the default sound device, which plays the sum of two kinds of input: a queue of
// blocks, and any number of looping voices. All of it is PCM in the format given to Open().
//
// Samples are always copied in, so the device's thread reads no engine memory and runs no engine
// code. Any thread may call anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pimora::platform {

class Event;

struct AudioFormat {
  uint32_t sample_rate = 0;
  uint32_t channels = 0;  // 1 or 2.
  uint32_t bits = 0;      // 8, unsigned, or 16.
};

// A ring of samples that is played round and round. It must not outlive its output.
class AudioVoice {
 public:
  // Levels are in hundredths of a decibel, and this one is silence.
  static constexpr int32_t kSilentLevel = -10000;

  virtual ~AudioVoice() = default;

  virtual void Write(uint32_t first_frame, std::span<const uint8_t> samples) = 0;
  // A negative pan attenuates the right side by that much, a positive one the left.
  virtual void SetLevels(int32_t volume, int32_t pan) = 0;
  virtual void PlayFromStart() = 0;
  virtual void Stop() = 0;
  // The next frame to be played.
  virtual uint32_t Cursor() const = 0;
};

class AudioOutput {
 public:
  // Null when there is no device. The output starts paused, and sets `block_played` each time it
  // finishes a queued block.
  static std::unique_ptr<AudioOutput> Open(const AudioFormat& format, Event& block_played);
  virtual ~AudioOutput() = default;

  virtual void SetPaused(bool paused) = 0;
  // From 0 to 1, for everything that is played.
  virtual void SetMasterGain(float left, float right) = 0;

  virtual void QueueBlock(std::span<const uint8_t> samples) = 0;
  // Frames count from the first that was queued. Those no longer queued are left out.
  virtual void RewriteQueue(uint64_t first_frame, std::span<const uint8_t> samples) = 0;
  // Stands still while the queue is empty.
  virtual uint64_t PlayedFrames() const = 0;
  // True once for each block that has been played.
  virtual bool TakePlayedBlock() = 0;
  // Drops the blocks, played or not, and counts frames from 0 again.
  virtual void ResetQueue() = 0;

  // Stopped, silent and at full volume.
  virtual std::unique_ptr<AudioVoice> CreateVoice(uint32_t frames) = 0;
};

}  // namespace pimora::platform
