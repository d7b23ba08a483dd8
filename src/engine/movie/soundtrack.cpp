/*
 * Queues blocks of sound for a mixer and serves as the movie's clock. Add() prepares and queues a
 * block, Start() hands over the first, and GetNextBuffer() supplies the rest until the queue runs
 * dry. The mixer doubles as the lock for the queue and the sample counts.
 */
#include "engine/movie/soundtrack.h"

#include <utility>

#include "platform/threads/clock.h"
#include "sound/device/wave_out_device.h"

namespace pimora {
namespace {

// With fewer, a stream that has run dry would only stutter.
constexpr size_t kBlocksToResume = 2;

}  // namespace

bool MovieSoundtrack::Open(EWaveOutDevice* mixer, const WaveFormat& format) {
  Close();
  if (mixer && SetFormat(SoundFormat{format}).Succeeded()) mixer_ = mixer;
  return mixer_ != nullptr;
}

void MovieSoundtrack::Close() {
  // Needs mixer_ to give the buffers back, so it comes before the pointer is cleared.
  Stop();
  mixer_ = nullptr;
}

bool MovieSoundtrack::Add(std::vector<uint8_t> samples) {
  if (!mixer_ || samples.empty()) return false;
  std::scoped_lock lock(*mixer_);
  const WaveBufferHandle buffer =
      mixer_->PrepareBuffer(*this, samples.data(), static_cast<uint32_t>(samples.size()));
  if (!buffer) return false;
  // Moving a vector keeps its storage in place, so the address given to PrepareBuffer() stays
  // valid.
  blocks_[buffer.id] = std::move(samples);
  waiting_.push_back(buffer);
  samples_added_ += BytesToSamples(buffer.size);
  if (state_ == State::kStarved && waiting_.size() >= kBlocksToResume) StartStream();
  return true;
}

void MovieSoundtrack::Start() {
  // Set even without a mixer, so that a silent movie has a clock.
  start_time_ = platform::TickCount();
  if (!mixer_) return;
  std::scoped_lock lock(*mixer_);
  StartStream();
}

void MovieSoundtrack::Stop() {
  start_time_.reset();
  if (!mixer_) return;
  std::scoped_lock lock(*mixer_);
  for (const WaveBufferHandle& buffer : std::exchange(waiting_, {})) {
    mixer_->UnprepareBuffer(buffer).Ignore();
  }
  LeaveDevice();
  // Only after leaving the device may the memory it was playing from be freed.
  blocks_.clear();
  state_ = State::kStopped;
  samples_added_ = samples_handed_ = sample_base_ = 0;
}

uint32_t MovieSoundtrack::GetPlayTime() {
  if (!start_time_) return 0;
  const uint64_t position = mixer_ ? mixer_->GetStreamPosition(*this) : 0;
  // Until the stream has a position, the system clock stands in.
  if (position == 0) return platform::TickCount() - *start_time_;
  std::scoped_lock lock(*mixer_);
  return SamplesToMilliseconds(sample_base_ + position);
}

void MovieSoundtrack::OnBufferDone(const WaveBufferHandle& buffer) { blocks_.erase(buffer.id); }

WaveBufferHandle MovieSoundtrack::GetNextBuffer(EWaveOutDevice&) {
  state_ = waiting_.empty() ? State::kStarved : State::kFlowing;
  if (waiting_.empty()) return {};
  const WaveBufferHandle buffer = waiting_.front();
  waiting_.pop_front();
  samples_handed_ += BytesToSamples(buffer.size);
  return buffer;
}

void MovieSoundtrack::StartStream() {
  // A restarted stream counts from 0 again, so the samples handed over earlier are its base. This
  // must precede GetNextBuffer(), which adds the first block to them. After 44100 samples,
  // position 22050 means 66150, or 1500 ms at 44100 Hz.
  if (mixer_->GetStreamPosition(*this) == 0) sample_base_ = samples_handed_;
  if (const WaveBufferHandle first = GetNextBuffer(*mixer_)) {
    mixer_->WriteBuffer(*this, first).Ignore();
  }
}

}  // namespace pimora
