// A sound held in memory, with a loop, a volume and a notice of its end. Positions count samples
// of one channel. An operation that lacks a device, data or a format gives zamErrGeneral.
//
// Loading, starting and stopping belong to one thread at a time; any thread may ask for the
// position or change the volume and the loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "sound/wave_stream_buffer.h"

namespace pimora {

class ZAMFileObject;

namespace platform {
class Event;
}

class EWaveSound : public EWaveStreamBuffer {
  ZAM_CLASS(EWaveSound, EWaveStreamBuffer);

  static constexpr int32_t kDefaultLoopStart = -1;
  static constexpr int32_t kToTheEnd = -1;

  // The device is borrowed, and must be alive whenever the sound is asked to use it.
  explicit EWaveSound(EWaveOutDevice* device = nullptr) : device_(device) {}
  ~EWaveSound() override;

  // Each of the loaders closes the sound first.
  ZAMError ReadWave(ZAMFileObject& file);
  ZAMError SetData(const SoundFormat& format, std::span<const uint8_t> data);
  // These two borrow the samples.
  ZAMError AttachData(const SoundFormat& format, std::span<const uint8_t> data);
  virtual ZAMError ShareData(const EWaveSound& other);
  virtual void Close();

  ZAMError WriteWave(ZAMFileObject& file) const;
  // Empty for a sound that is streamed.
  std::span<const uint8_t> GetData() const { return data_; }

  // Changing the device stops the sound.
  void SetOutputDevice(EWaveOutDevice* device);

  // `end_event` is set when the last sample has been heard, and is borrowed until the next such
  // play.
  virtual ZAMError Play(bool loop = false, platform::Event* end_event = nullptr);
  virtual ZAMError PlayLoop(int32_t loop_start, bool loop, platform::Event* end_event = nullptr);
  virtual ZAMError PlayFrom(int32_t loop_start, bool loop, platform::Event* end_event,
                            uint32_t delay_milliseconds, uint32_t start);
  // Plays in small buffers, so that SetLoop() takes effect on the way.
  virtual ZAMError PlaySection(uint32_t start, int32_t end, bool loop, int32_t loop_start);
  virtual ZAMError Stop();
  virtual ZAMError Pause();
  virtual ZAMError Restart();

  // A loop that starts at or after `end` is no loop.
  virtual ZAMError SetLoop(int32_t loop_start, int32_t end, bool loop);
  virtual void GetVolume(float& left, float& right) const;
  virtual ZAMError SetVolume(float left, float right);

  // Also called at the end, under the device's lock: it should do no more than post a message.
  void SetEndNotice(std::function<void(EWaveSound&)> notice);

  bool IsPlaying() const { return playing_; }
  bool IsLooping() const;
  uint64_t GetPosition() const;

  void OnBufferDone(const WaveBufferHandle& buffer) override;
  WaveBufferHandle GetNextBuffer(EWaveOutDevice& device) override;

  // Do not use the device while holding this.
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 protected:
  // How far the device has been fed, which is ahead of what is heard.
  struct Cursor {
    bool loop = false;
    uint32_t loop_start = 0;
    uint32_t end = 0;
    uint32_t start = 0;  // Of the current pass.
    uint32_t next = 0;
    uint64_t loop_offset = 0;  // The samples of all earlier passes.
    uint32_t first_start = start;
    uint64_t first_pass_length = 0;  // Once it is complete.

    bool Loops() const { return loop && loop_start < end; }
    // Begins another pass when this one is complete. False when nothing is left to play.
    bool WrapIfNeeded();
  };

  virtual uint32_t GetSampleCount() const;
  // Turns kToTheEnd and any other end outside the sound into its length.
  uint32_t ResolveEnd(int32_t end) const;
  ZAMError TakeData(const SoundFormat& format, std::vector<uint8_t> data);
  // Takes back a start that the device has refused.
  ZAMError ConfirmStart(EWaveOutDevice& device, const WaveBufferHandle& buffer, ZAMError result);
  void StopPlaying();
  void FinishPlaying();

  mutable std::recursive_mutex mutex_;
  std::atomic<EWaveOutDevice*> device_;
  std::atomic<bool> playing_ = false;
  Cursor cursor_;
  platform::Event* end_event_ = nullptr;

 private:
  void BeginPlaying(const Cursor& cursor, uint32_t buffer_length);

  std::vector<uint8_t> owned_data_;
  std::span<const uint8_t> data_;
  uint32_t buffer_length_ = 0;
  WaveBufferHandle last_buffer_;
  bool end_reached_ = false;
  std::function<void(EWaveSound&)> end_notice_;
};

}  // namespace pimora
