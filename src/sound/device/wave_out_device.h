// A sound device that plays the buffers it is given one after the other, in their own format.
// Sources know a device only by these operations, so they play alike here and on the mixer that
// derives from it (mixer/mixing_server.h).
//
// One recursive lock guards the device, and sources are called back under it. Opening and closing
// belong to the device's owner, who must not hold the lock meanwhile.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "platform/threads/wait.h"
#include "sound/wave_stream_buffer.h"

namespace pimora {

namespace platform {
class AudioOutput;
}

// Left, then right, from 0 to kFullDeviceVolume.
using DeviceVolume = std::array<uint32_t, 2>;
inline constexpr uint32_t kFullDeviceVolume = 0xFFFF;

class EWaveOutDevice : public ZAMObject {
  ZAM_CLASS(EWaveOutDevice, ZAMObject);

  EWaveOutDevice();
  ~EWaveOutDevice() override;

  ZAMError Open(const WaveFormat& format);
  // Every source is stopped first.
  virtual void Close();
  bool IsOpen() const;

  // A null handle when the device is closed. The data must last until the buffer is handed back.
  virtual WaveBufferHandle PrepareBuffer(EWaveStreamBuffer& source, const void* data,
                                         uint32_t size);
  virtual ZAMError UnprepareBuffer(const WaveBufferHandle& buffer);
  virtual ZAMError WriteBuffer(EWaveStreamBuffer& source, const WaveBufferHandle& buffer);

  // Hands back every written buffer before it returns. A plain device stops all its sources.
  virtual ZAMError StopStream(EWaveStreamBuffer& source);
  virtual ZAMError PauseStream(EWaveStreamBuffer& source);
  virtual ZAMError RestartStream(EWaveStreamBuffer& source);
  virtual ZAMError Pause();
  virtual ZAMError Restart();

  // Samples of the source's own rate played since it started.
  virtual uint64_t GetStreamPosition(const EWaveStreamBuffer& source);

  // All ones until the device has been opened or a volume set.
  virtual DeviceVolume GetVolume();
  virtual ZAMError SetVolume(DeviceVolume volume);
  virtual StereoGain GetStreamVolume(const EWaveStreamBuffer& source) { return source.GetGain(); }
  virtual ZAMError SetStreamVolume(EWaveStreamBuffer& source, StereoGain gain);

  // A source may hold this to keep the callbacks out: `std::scoped_lock lock(device)`.
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 protected:
  static constexpr uint32_t kVolumeNeverSet = 0xFFFFFFFF;

  // Runs on the device's thread until WaitForWork() says that it is time to end.
  virtual void ThreadLoop();
  // The oldest block given to the output has been played.
  virtual void OnBufferDone();

  bool OpenOutput(const WaveFormat& format);
  void StartThread();
  void StopThread();
  bool WaitForWork(uint32_t timeout);
  void CollectPlayedBlocks();

  void ApplyOutputVolume(StereoGain gain = {1, 1});
  bool IsPrepared(const WaveBufferHandle& buffer) const { return prepared_.contains(buffer.id); }
  void HandBack(const WaveBufferHandle& buffer);

  mutable std::recursive_mutex mutex_;
  std::optional<WaveFormat> format_;  // Empty while closed.
  DeviceVolume volume_{kVolumeNeverSet, kVolumeNeverSet};
  platform::Event wake_{platform::Event::Mode::kAutoReset};
  std::unique_ptr<platform::AudioOutput> output_;

 private:
  void Enqueue(EWaveStreamBuffer& source, WaveBufferHandle buffer);
  void HandBackOldest();
  void HandBackAll();

  std::unordered_set<uint64_t> prepared_;
  std::deque<WaveBufferHandle> written_;
  std::atomic<bool> quitting_ = false;
  std::thread thread_;
};

}  // namespace pimora
