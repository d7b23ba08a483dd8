/*
 * Takes sources into the mix, changes them while they play and lets them go. The first buffer
 * attaches a channel and, unless the source is paused, starts it; later ones are appended.
 * Stopping, pausing and changing the gain rework samples that are already mixed, through
 * RemixChannel(), while in DirectSound mode the channel's own voice takes the change.
 * RetireBuffers() runs in each round to hand back played buffers and remove exhausted channels.
 * The private helpers expect the mixer's lock to be held.
 */
#include <algorithm>

#include "platform/audio/audio_output.h"
#include "sound/device/device_messages.h"
#include "sound/mixer/mixing_channel.h"
#include "sound/mixer/mixing_server.h"
#include "sound/mixer/sample_kernels.h"

namespace pimora {
namespace {

constexpr uint32_t kWriteDelay = 66;
constexpr StereoGain kMute{0, 0};

}  // namespace

ZAMError EWaveMixingServer::UnprepareBuffer(const WaveBufferHandle& buffer) {
  const std::scoped_lock lock(mutex_);
  // On a closed mixer this check is skipped and the base class decides.
  if (format_ && !IsPrepared(buffer)) return u"不正な音声バッファハンドルです。";
  return EWaveOutDevice::UnprepareBuffer(buffer);
}

ZAMError EWaveMixingServer::WriteBuffer(EWaveStreamBuffer& source, const WaveBufferHandle& buffer) {
  return QueueBuffer(source, buffer, kWriteDelay);
}

ZAMError EWaveMixingServer::QueueBuffer(EWaveStreamBuffer& source, const WaveBufferHandle& buffer,
                                        uint32_t delay) {
  // Done before locking, so that this mixer's lock is not held while another device gives up the
  // source.
  if (source.playing_on_ != this) source.LeaveDevice();
  const std::scoped_lock lock(mutex_);
  if (!format_) return kSoundDeviceClosed;
  if (!IsPrepared(buffer)) return u"無効な音声バッファハンドルが指定されています。";

  // Asked before AttachChannel(), after which the source counts as playing here.
  const bool starts = FindChannel(source) == nullptr;
  if (starts) RETURN_IF_ERROR(AttachChannel(source));
  EWaveMixingChannel& channel = *source.channel_;
  // The buffer goes in before the start, because StartChannel() may pull samples at once. With a
  // paused source it waits in the channel until RestartStream().
  channel.Append(buffer);
  if (starts && !source.IsPaused()) {
    if (mode_ != Mode::kDirectSound) channel.Prefill();
    StartChannel(channel, delay);
  }
  return zamErrSuccess;
}

EWaveMixingChannel* EWaveMixingServer::FindChannel(const EWaveStreamBuffer& source) const {
  // The channel object outlives a play, so its mere existence proves nothing; playing_on_ decides.
  return source.playing_on_ == this ? source.channel_.get() : nullptr;
}

ZAMError EWaveMixingServer::AttachChannel(EWaveStreamBuffer& source) {
  if (!source.channel_) source.channel_ = std::make_unique<EWaveMixingChannel>(source);
  auto voice = mode_ == Mode::kDirectSound ? output_->CreateVoice(2 * GetBlockLength()) : nullptr;
  RETURN_IF_ERROR(source.channel_->Initialize(*this, *format_, GetBlockLength(), std::move(voice)));
  // Reached only when Initialize() succeeded, so a failed channel is neither listed nor marked as
  // playing.
  channels_.push_back(source.channel_.get());
  source.playing_on_ = this;
  return zamErrSuccess;
}

void EWaveMixingServer::RemoveChannel(EWaveMixingChannel& channel) {
  std::erase(channels_, &channel);
  // The buffers go back oldest first. The channel object stays with its source and is reused by
  // the next play.
  for (const WaveBufferHandle& buffer : channel.Detach()) HandBack(buffer);
  channel.Source().playing_on_ = nullptr;
}

void EWaveMixingServer::StartChannel(EWaveMixingChannel& channel, uint32_t delay) {
  if (mode_ == Mode::kDirectSound) {
    channel.ApplyVolume(volume_);
    channel.StartDirectSound();
    return;
  }
  const int64_t start = FirstChangeableFrame(delay);
  channel.Resume(start);
  // With 10000 frames played at 44100 Hz, a delay of 66 ms starts the source at 12912. Everything
  // from there to mixed_end_ is mixed now, and FillBlock() goes on from mixed_end_.
  ring_.ForEachPart(start, mixed_end_, [&](int64_t first, uint32_t count) {
    MixChannel(channel, first, count);
    Publish(first, count);
  });
}

void EWaveMixingServer::MixChannel(EWaveMixingChannel& channel, int64_t first, uint32_t count) {
  const int64_t end = first + count;
  // A part may begin before the source does; the frames before its start are left alone.
  first = std::max(first, channel.DeliveredStart());
  if (channel.IsPaused() || first >= end) return;

  const uint32_t filled = channel.Fill(first, static_cast<uint32_t>(end - first));
  // Only the frames that the channel had are added. If it ran short, the rest of the part holds
  // just the other sources.
  MixSamples(*format_, ring_.At(first, filled), channel.Delivered(first, filled).data(),
             channel.Source().GetGain())
      .Ignore();
}

// The old gain is read from the source, so a caller must store a new one only after this call.
// Frames outside the delivered range hold nothing of the channel and are skipped.
void EWaveMixingServer::RemixChannel(EWaveMixingChannel& channel, int64_t from, StereoGain gain) {
  from = std::max(from, channel.DeliveredStart());
  ring_.ForEachPart(from, channel.DeliveredEnd(), [&](int64_t first, uint32_t count) {
    RemixSamples(*format_, ring_.At(first, count), channel.Delivered(first, count).data(), gain,
                 channel.Source().GetGain())
        .Ignore();
    Publish(first, count);
  });
}

// Hands back what has been heard, and lets go of the sources that have nothing left.
void EWaveMixingServer::RetireBuffers() {
  const uint64_t margin = mode_ == Mode::kDirectSound ? GetBlockLength() : 0;
  // Backwards, because RemoveChannel() erases the entry: removing index 1 of three leaves index 0
  // in place. Buffers are taken before new ones are marked, so a buffer goes back one round after
  // its marking.
  for (size_t i = channels_.size(); i-- > 0;) {
    EWaveMixingChannel& channel = *channels_[i];
    while (const WaveBufferHandle buffer = channel.TakePlayedBuffer()) HandBack(buffer);
    if (channel.IsExhausted()) {
      RemoveChannel(channel);
    } else if (const uint64_t position = PositionOf(channel); position >= margin) {
      // The branch is taken only from `margin` on, so the unsigned difference cannot wrap.
      channel.MarkPlayedBuffers(position - margin);
    }
  }
}

uint64_t EWaveMixingServer::PositionOf(const EWaveMixingChannel& channel) const {
  return channel.PositionAt(mode_ == Mode::kDirectSound ? channel.GetDirectSoundPosition()
                                                        : HeardFrame());
}

uint64_t EWaveMixingServer::GetStreamPosition(const EWaveStreamBuffer& source) {
  const std::scoped_lock lock(mutex_);
  const EWaveMixingChannel* channel = FindChannel(source);
  // A source that does not play here is at 0.
  return channel ? PositionOf(*channel) : 0;
}

ZAMError EWaveMixingServer::StopStream(EWaveStreamBuffer& source) {
  const std::scoped_lock lock(mutex_);
  if (!format_) return kSoundDeviceClosed;
  if (EWaveMixingChannel* channel = FindChannel(source)) {
    if (mode_ != Mode::kDirectSound) {
      // What lies closer than the change delay stays in the mix and is still heard. This must
      // precede RemoveChannel(), as it needs the channel's copy of what it delivered.
      RemixChannel(*channel, FirstChangeableFrame(kChangeDelay), kMute);
    }
    RemoveChannel(*channel);
  }
  return zamErrSuccess;
}

ZAMError EWaveMixingServer::PauseStream(EWaveStreamBuffer& source) {
  const std::scoped_lock lock(mutex_);
  // Noted even without a channel, so that QueueBuffer() does not start the source later.
  source.paused_ = true;
  EWaveMixingChannel* channel = FindChannel(source);
  if (!channel || channel->IsPaused()) return zamErrSuccess;

  if (mode_ == Mode::kDirectSound) {
    channel->PauseDirectSound();
  } else {
    // Mixing has got no further than mixed_end_, so the pause must not lie beyond it. The same
    // frame goes to both calls: what is taken out of the mix is what Resume() will deliver again.
    const int64_t frame = std::min(FirstChangeableFrame(kChangeDelay), mixed_end_);
    RemixChannel(*channel, frame, kMute);
    channel->Suspend(frame);
  }
  return zamErrSuccess;
}

ZAMError EWaveMixingServer::RestartStream(EWaveStreamBuffer& source) {
  const std::scoped_lock lock(mutex_);
  source.paused_ = false;
  EWaveMixingChannel* channel = FindChannel(source);
  // A channel that is already running is left alone, since a second start would mix it in twice.
  if (channel && channel->IsPaused()) StartChannel(*channel, kChangeDelay);
  return zamErrSuccess;
}

ZAMError EWaveMixingServer::SetStreamVolume(EWaveStreamBuffer& source, StereoGain gain) {
  const std::scoped_lock lock(mutex_);
  if (!format_) return kSoundDeviceClosed;
  EWaveMixingChannel* channel = FindChannel(source);
  const bool has_voice = mode_ == Mode::kDirectSound;
  // Comes before StoreGain(), because the difference is worked out from the gain still stored in
  // the source.
  if (channel && !has_voice) RemixChannel(*channel, FirstChangeableFrame(kChangeDelay), gain);
  source.StoreGain(gain);
  if (channel && has_voice) channel->ApplyVolume(volume_);
  return zamErrSuccess;
}

}  // namespace pimora
