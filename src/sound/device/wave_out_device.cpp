/*
 * Plays the buffers of its sources through one platform output and keeps a queue, `written_`, in
 * the same order as the output's. A source prepares a buffer to get an id, then writes it, and is
 * asked at once for a successor. From then on the device's thread sleeps on `wake_`, and for each
 * block that has been played it fetches another from the source and hands the old one back. The
 * callers' threads and the device's own meet under the recursive `mutex_`.
 */
#include "sound/device/wave_out_device.h"

#include <algorithm>
#include <cmath>

#include "image/library.h"
#include "platform/audio/audio_output.h"
#include "sound/device/device_messages.h"

namespace pimora {
namespace {

constexpr ZAMError kUnknownBuffer = u"不正な音声バッファハンドルが指定されました。";

// Shared by all devices, so that none accepts a handle of another.
constinit std::atomic<uint64_t> last_buffer_id = 0;

// The product is cut to a whole step of the device's scale before it becomes a fraction. Full
// volume with a gain of 0.5 gives 32767.5, cut to 32767, hence 32767/65535. A negative gain counts
// by its size, and anything above full volume is capped.
float OutputGain(uint32_t volume, float gain) {
  const double level = std::fmin(std::fabs(volume * double{gain}), kFullDeviceVolume);
  return static_cast<float>(std::trunc(level) / kFullDeviceVolume);
}

}  // namespace

EWaveOutDevice::EWaveOutDevice() = default;

// The call is qualified because a derived class's override is no longer there when this runs.
EWaveOutDevice::~EWaveOutDevice() { EWaveOutDevice::Close(); }

ZAMError EWaveOutDevice::Open(const WaveFormat& format) {
  // Must come before the lock, since Close() joins a thread that may be waiting for it.
  Close();
  const std::scoped_lock lock(mutex_);
  if (format.format_tag != WaveFormat::kPcm || !OpenOutput(format)) return kSoundDeviceUnavailable;
  format_ = format;
  output_->SetPaused(false);
  StartThread();
  return zamErrSuccess;
}

bool EWaveOutDevice::OpenOutput(const WaveFormat& format) {
  output_ = platform::AudioOutput::Open(
      {format.sample_rate, format.channel_count, format.bits_per_sample}, wake_);
  if (!output_) return false;
  // Only a volume that was never set is replaced, so one chosen while the device was closed takes
  // effect here.
  if (volume_[0] == kVolumeNeverSet) volume_ = {kFullDeviceVolume, kFullDeviceVolume};
  ApplyOutputVolume();
  return true;
}

void EWaveOutDevice::Close() {
  // The thread takes `mutex_` to collect blocks, so joining it with the lock held could wait
  // forever.
  StopThread();
  const std::scoped_lock lock(mutex_);
  HandBackAll();
  prepared_.clear();
  output_.reset();
  format_.reset();
}

bool EWaveOutDevice::IsOpen() const {
  const std::scoped_lock lock(mutex_);
  return format_.has_value();
}

void EWaveOutDevice::StartThread() {
  quitting_ = false;
  thread_ = std::thread([this] {
    oxnInitializeTask();
    ThreadLoop();
    oxnCloseTask();
  });
}

void EWaveOutDevice::StopThread() {
  if (!thread_.joinable()) return;
  // The flag goes first: the thread sleeps without a timeout and looks at it only after waking.
  quitting_ = true;
  wake_.Set();
  thread_.join();
}

bool EWaveOutDevice::WaitForWork(uint32_t timeout) {
  wake_.Wait(timeout);
  return !quitting_;
}

void EWaveOutDevice::ThreadLoop() {
  while (WaitForWork(platform::kInfinite)) CollectPlayedBlocks();
}

// One wake-up may stand for several played blocks, hence the loop.
void EWaveOutDevice::CollectPlayedBlocks() {
  const std::scoped_lock lock(mutex_);
  while (output_->TakePlayedBlock()) OnBufferDone();
}

WaveBufferHandle EWaveOutDevice::PrepareBuffer(EWaveStreamBuffer& source, const void* data,
                                               uint32_t size) {
  const std::scoped_lock lock(mutex_);
  if (!format_ || !data) return {};
  // Ids are counted up before use, so the first is 1.
  const WaveBufferHandle buffer{++last_buffer_id, &source, static_cast<const uint8_t*>(data), size};
  prepared_.insert(buffer.id);
  return buffer;
}

ZAMError EWaveOutDevice::UnprepareBuffer(const WaveBufferHandle& buffer) {
  const std::scoped_lock lock(mutex_);
  if (!format_) return kSoundDeviceClosed;
  return prepared_.erase(buffer.id) != 0 ? zamErrSuccess : kUnknownBuffer;
}

// A second buffer goes in at once, so that there is no gap while the first is being replaced.
ZAMError EWaveOutDevice::WriteBuffer(EWaveStreamBuffer& source, const WaveBufferHandle& buffer) {
  const std::scoped_lock lock(mutex_);
  if (!format_) return kSoundDeviceClosed;
  if (!IsPrepared(buffer)) return kUnknownBuffer;
  Enqueue(source, buffer);
  Enqueue(source, source.GetNextBuffer(*this));
  return zamErrSuccess;
}

// A null handle is how a source says that it has nothing more; the queue then simply runs dry.
void EWaveOutDevice::Enqueue(EWaveStreamBuffer& source, WaveBufferHandle buffer) {
  if (!buffer) return;
  buffer.source = &source;
  source.playing_on_ = this;
  written_.push_back(buffer);
  output_->QueueBlock({buffer.data, buffer.size});
}

void EWaveOutDevice::OnBufferDone() {
  EWaveStreamBuffer& source = *written_.front().source;
  // The successor is queued before the old buffer goes back. With only A written, the queue
  // becomes A, B and then B, so the source still has a buffer here and `playing_on_` stays set.
  Enqueue(source, source.GetNextBuffer(*this));
  HandBackOldest();
}

void EWaveOutDevice::HandBack(const WaveBufferHandle& buffer) {
  buffer.source->OnBufferDone(buffer);
  prepared_.erase(buffer.id);
}

void EWaveOutDevice::HandBackOldest() {
  // Copied and removed before the callback, so a source that calls back into the device does not
  // meet this buffer in the queue again.
  const WaveBufferHandle buffer = written_.front();
  written_.pop_front();
  HandBack(buffer);
  if (std::ranges::count(written_, buffer.source, &WaveBufferHandle::source) == 0) {
    buffer.source->playing_on_ = nullptr;
  }
}

void EWaveOutDevice::HandBackAll() {
  // The output lets go first, because a source may free the data as soon as its buffer is handed
  // back.
  if (output_) output_->ResetQueue();
  while (!written_.empty()) HandBackOldest();
}

ZAMError EWaveOutDevice::StopStream(EWaveStreamBuffer& /*source*/) {
  const std::scoped_lock lock(mutex_);
  if (!format_) return kSoundDeviceClosed;
  HandBackAll();
  return zamErrSuccess;
}

// The output has a single pause switch, so this halts every source playing here.
ZAMError EWaveOutDevice::PauseStream(EWaveStreamBuffer& source) {
  source.paused_ = true;
  return Pause();
}

ZAMError EWaveOutDevice::RestartStream(EWaveStreamBuffer& source) {
  source.paused_ = false;
  return Restart();
}

ZAMError EWaveOutDevice::Pause() {
  const std::scoped_lock lock(mutex_);
  if (!output_) return kSoundDeviceClosed;
  output_->SetPaused(true);
  return zamErrSuccess;
}

ZAMError EWaveOutDevice::Restart() {
  const std::scoped_lock lock(mutex_);
  if (!output_) return kSoundDeviceClosed;
  output_->SetPaused(false);
  return zamErrSuccess;
}

uint64_t EWaveOutDevice::GetStreamPosition(const EWaveStreamBuffer& /*source*/) {
  const std::scoped_lock lock(mutex_);
  return output_ ? output_->PlayedFrames() : 0;
}

DeviceVolume EWaveOutDevice::GetVolume() {
  const std::scoped_lock lock(mutex_);
  return volume_;
}

ZAMError EWaveOutDevice::SetVolume(DeviceVolume volume) {
  const std::scoped_lock lock(mutex_);
  volume_ = volume;
  // The output has one gain for all, so the source of the oldest written buffer supplies its
  // share.
  ApplyOutputVolume(written_.empty() ? StereoGain{1, 1} : written_.front().source->GetGain());
  return zamErrSuccess;
}

ZAMError EWaveOutDevice::SetStreamVolume(EWaveStreamBuffer& source, StereoGain gain) {
  const std::scoped_lock lock(mutex_);
  source.StoreGain(gain);
  ApplyOutputVolume(gain);
  return zamErrSuccess;
}

void EWaveOutDevice::ApplyOutputVolume(StereoGain gain) {
  if (!output_) return;
  output_->SetMasterGain(OutputGain(volume_[0], gain[0]), OutputGain(volume_[1], gain[1]));
}

}  // namespace pimora
