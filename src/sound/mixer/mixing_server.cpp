/*
 * Sets up the two-block ring and one of three ways out, then keeps mixing ahead of what is heard.
 * Time moves when OnBufferDone() retires a block, or in silent mode when AdvanceSilent() is
 * called, by the mixer's thread or by the owner of the sink. played_frames_ starts the current
 * block and mixed_end_ ends the mixed part; mixing adds to the ring, so a block is cleared before
 * its frames are mixed anew. The thread is started last when opening and stopped first when
 * closing.
 */
#include "sound/mixer/mixing_server.h"

#include <algorithm>

#include "base/io/stream_buffer.h"
#include "platform/audio/audio_output.h"
#include "platform/threads/clock.h"
#include "platform/threads/thread.h"
#include "sound/device/device_messages.h"
#include "sound/mixer/mixing_channel.h"
#include "sound/mixer/sample_kernels.h"

namespace pimora {
namespace {

constexpr uint64_t kBlockGranule = 4096;
// A multiple of kBlockGranule, so a clamped length is still a rounded one.
constexpr uint64_t kMaxBlockLength = 1 << 22;
constexpr uint64_t kOffsetGranule = 8;

constexpr uint32_t kSilentPeriod = 30;
constexpr uint64_t kSmallestSilentStep = 128;

// 22050 with a granule of 4096 gives 26145 / 4096 = 6 granules, 24576. Zero stays zero.
uint64_t RoundUp(uint64_t value, uint64_t granule) {
  return (value + granule - 1) / granule * granule;
}

}  // namespace

EWaveMixingServer::EWaveMixingServer() = default;

EWaveMixingServer::~EWaveMixingServer() { EWaveMixingServer::Close(); }

// Opens the mixer, with both blocks mixed as silence. No thread runs yet.
ZAMError EWaveMixingServer::Configure(Mode mode, const MixerSettings& settings) {
  // Runs before the settings are checked, so a refused opening still leaves the mixer closed.
  Close();
  if (settings.channels != 1 && settings.channels != 2)
    return u"無効なチャネル数を指定しています。";
  if (settings.bits_per_sample != 8 && settings.bits_per_sample != 16) {
    return u"無効なビット分解能を指定しています。";
  }
  const SoundFormat format =
      WaveFormat::Pcm(settings.channels, settings.frequency, settings.bits_per_sample);
  if (!format.IsPlayable()) return kSoundDeviceUnavailable;

  const std::scoped_lock lock(mutex_);
  if (mode != Mode::kWaveOut) volume_ = {kFullDeviceVolume, kFullDeviceVolume};
  if (mode != Mode::kSilent && !OpenOutput(format)) {
    return mode == Mode::kWaveOut ? kSoundDeviceUnavailable : u"DirectSound の生成に失敗しました。";
  }

  // 500 ms at 44100 Hz ask for 22050 frames and get 24576. A time of 0 still gets one granule,
  // through the lower bound of the clamp.
  const uint64_t asked = uint64_t{settings.buffering_time} * settings.frequency / 1000;
  const uint64_t length = std::clamp(RoundUp(asked, kBlockGranule), kBlockGranule, kMaxBlockLength);
  ring_.Reset(format, static_cast<uint32_t>(length));
  mode_ = mode;
  format_ = format;
  timer_period_ = std::max(std::min(settings.buffering_time, settings.quantum_time), 1u);
  played_frames_ = 0;
  // Both blocks count as mixed although they are silent. A source that starts now is patched into
  // them by StartChannel() instead of waiting for new frames.
  mixed_end_ = 2 * static_cast<int64_t>(length);
  silent_position_ = 0;
  return zamErrSuccess;
}

ZAMError EWaveMixingServer::OpenWaveOut(const MixerSettings& settings) {
  RETURN_IF_ERROR(Configure(Mode::kWaveOut, settings));
  const std::scoped_lock lock(mutex_);
  // Both blocks are queued before the pause is lifted, so the second is there when the first runs
  // out.
  output_->QueueBlock(BlockAt(0));
  output_->QueueBlock(BlockAt(GetBlockLength()));
  output_->SetPaused(false);
  StartThread();
  return zamErrSuccess;
}

ZAMError EWaveMixingServer::OpenDirectSound(const MixerSettings& settings) {
  RETURN_IF_ERROR(Configure(Mode::kDirectSound, settings));
  output_->SetPaused(false);
  StartThread();
  return zamErrSuccess;
}

ZAMError EWaveMixingServer::OpenSilent(const MixerSettings& settings) {
  RETURN_IF_ERROR(Configure(Mode::kSilent, settings));
  StartThread();
  return zamErrSuccess;
}

ZAMError EWaveMixingServer::InitSilent(EStreamBuffer& sink, const MixerSettings& settings) {
  RETURN_IF_ERROR(Configure(Mode::kSilent, settings));
  // Without a thread, time stands still until the caller advances it.
  sink_ = &sink;
  return zamErrSuccess;
}

void EWaveMixingServer::Close() {
  StopThread();
  // Taken only after StopThread(), since a round of the thread needs this lock too. StopStream()
  // locks it again below, so the mutex has to let its owner do that.
  const std::scoped_lock lock(mutex_);
  while (!channels_.empty()) EWaveMixingServer::StopStream(channels_.front()->Source()).Ignore();
  if (sink_) {
    // The first swap writes the block under way, the second the one after it. The sources were
    // stopped before, which took their samples from the current position onward out of both.
    SwapSilentBlock();
    SwapSilentBlock();
    sink_ = nullptr;
  }
  mode_ = Mode::kWaveOut;
  ring_ = {};
  EWaveOutDevice::Close();
}

void EWaveMixingServer::ThreadLoop() {
  // Read without the lock: the mode is set before the thread starts, and Close() stops the thread
  // before changing it.
  if (mode_ == Mode::kSilent) return SilentThreadLoop();

  platform::SetCurrentThreadPriority(platform::ThreadPriority::kHighest);
  while (WaitForWork(timer_period_)) {
    CollectPlayedBlocks();
    UpdateChannels();
  }
}

void EWaveMixingServer::UpdateChannels() {
  const std::scoped_lock lock(mutex_);
  if (mode_ == Mode::kDirectSound) {
    for (EWaveMixingChannel* channel : channels_) channel->UpdateDirectSound();
  } else {
    MixAhead(FirstChangeableFrame(kChangeDelay) + GetBlockLength());
  }
  RetireBuffers();
}

// The block goes back into the queue barely begun, and Publish() supplies the rest in time.
void EWaveMixingServer::OnBufferDone() {
  // Must come first. It clears the block that is about to be mixed into, and moves the limit that
  // MixAhead() sets from played_frames_.
  RetireBlock();
  MixAhead(FirstChangeableFrame(kChangeDelay) + GetBlockLength());
  // This is the memory just retired. With blocks of 4096, going from 0 to 4096 queues frame 8192,
  // which lies at 8192 modulo 8192 = 0 in the ring.
  output_->QueueBlock(BlockAt(played_frames_ + GetBlockLength()));
}

void EWaveMixingServer::RetireBlock() {
  FillSilence(*format_, BlockAt(played_frames_)).Ignore();
  played_frames_ += GetBlockLength();
}

void EWaveMixingServer::SilentThreadLoop() {
  uint32_t last = platform::TickCount();
  uint64_t remainder = 0;
  while (WaitForWork(kSilentPeriod)) {
    const uint32_t now = platform::TickCount();
    // The unsigned difference stays right when the tick count wraps. 31 ms at 44100 Hz are 1367100
    // thousandths: 1367 frames, with 100 carried into the next round.
    const uint64_t thousandths = uint64_t{now - last} * format_->sample_rate + remainder;
    // `last` is left alone here, so the time skipped is counted in the next round.
    if (thousandths / 1000 < kSmallestSilentStep) continue;
    AdvanceSilent(thousandths / 1000);
    remainder = thousandths % 1000;
    last = now;
  }
}

void EWaveMixingServer::AdvanceSilent(uint64_t frames) {
  const std::scoped_lock lock(mutex_);
  // Outside silent mode this does nothing. The mode is tested on each turn because a block length
  // of 0 would make steps of 0 and never end.
  while (frames > 0 && mode_ == Mode::kSilent) {
    const uint64_t step = std::min<uint64_t>(frames, GetBlockLength() - silent_position_);
    silent_position_ += static_cast<uint32_t>(step);
    // A step stops at the end of the block at the latest, and this round comes before the swap, so
    // the block is mixed to its end before it is written and cleared.
    UpdateChannels();
    if (silent_position_ == GetBlockLength()) SwapSilentBlock();
    frames -= step;
  }
}

void EWaveMixingServer::SwapSilentBlock() {
  // Taken before RetireBlock() moves played_frames_, and written before it clears the samples.
  const std::span block = BlockAt(played_frames_);
  if (sink_) sink_->Write(block.data(), block.size());
  RetireBlock();
  silent_position_ = 0;
}

int64_t EWaveMixingServer::HeardFrame() const {
  return mode_ == Mode::kSilent ? played_frames_ + silent_position_
                                : static_cast<int64_t>(output_->PlayedFrames());
}

// The device goes on reading while a change is being made, so changes keep their distance.
int64_t EWaveMixingServer::FirstChangeableFrame(uint32_t delay) const {
  // No device reads ahead here, so a change can start at the very frame being heard.
  if (mode_ == Mode::kSilent) return HeardFrame();
  // With 10000 frames played at 44100 Hz, 33 ms add 1455, and 11455 is rounded up to 11456.
  const uint64_t distance = uint64_t{delay} * format_->sample_rate / 1000;
  return static_cast<int64_t>(RoundUp(output_->PlayedFrames() + distance, kOffsetGranule));
}

void EWaveMixingServer::MixAhead(int64_t end) {
  // Any further, and the ring would wrap onto the current block, which may not have been heard
  // yet.
  end = std::min(end, played_frames_ + 2 * int64_t{GetBlockLength()});
  ring_.ForEachPart(mixed_end_, end,
                    [&](int64_t first, uint32_t count) { FillBlock(first, count); });
}

void EWaveMixingServer::FillBlock(int64_t first, uint32_t count) {
  for (size_t i = channels_.size(); i-- > 0;) MixChannel(*channels_[i], first, count);
  mixed_end_ = first + count;
  Publish(first, count);
}

void EWaveMixingServer::Publish(int64_t first, uint32_t count) {
  // Silent mode has no output; its sink gets the ring's contents at the swap.
  if (output_) output_->RewriteQueue(static_cast<uint64_t>(first), ring_.At(first, count));
}

ZAMError EWaveMixingServer::Pause() {
  const std::scoped_lock lock(mutex_);
  // Silent time cannot be paused, yet the call reports success.
  return mode_ == Mode::kSilent ? zamErrSuccess : EWaveOutDevice::Pause();
}

ZAMError EWaveMixingServer::Restart() {
  const std::scoped_lock lock(mutex_);
  return mode_ == Mode::kSilent ? zamErrSuccess : EWaveOutDevice::Restart();
}

ZAMError EWaveMixingServer::SetVolume(DeviceVolume volume) {
  const std::scoped_lock lock(mutex_);
  // Kept for voices that start later, which get it in StartChannel(). In the other modes the mixed
  // samples stay as they are, and the volume is applied behind them.
  volume_ = {std::min(volume[0], kFullDeviceVolume), std::min(volume[1], kFullDeviceVolume)};
  if (mode_ == Mode::kDirectSound) {
    for (EWaveMixingChannel* channel : channels_) channel->ApplyVolume(volume_);
  } else {
    ApplyOutputVolume();
  }
  return zamErrSuccess;
}

}  // namespace pimora
