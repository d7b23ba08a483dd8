/*
 * Plays a MIDI sequence through a software synthesizer. One thread does the timing: with an audio
 * output it renders blocks and keeps a few queued, and without one it follows the system clock so
 * that events and the end of the piece still come on time. Both ways go through Render(), which
 * sends due events and advances the sequencer. After the music ends, or a message is sent
 * directly, a tail of extra frames lets the notes fade. The public calls and the thread share
 * their state under `mutex_`, which is taken again in nested calls.
 */
#include "sound/midi/midi_music.h"

#include <algorithm>

#include "platform/audio/audio_output.h"
#include "platform/audio/midi_synthesizer.h"
#include "platform/threads/clock.h"
#include "sound/midi/midi_sequencer.h"

namespace pimora {
namespace {

constexpr ZAMError kNotPlaying = u"MIDI ストリームは再生されていません。";

constexpr uint32_t kSampleRate = 44100;
constexpr uint32_t kBlockLength = 1024;
// Five blocks of 1024 frames are about 116 ms at 44100 Hz, which is also roughly how late a new
// event is heard.
constexpr uint32_t kBlocksAhead = 5;
constexpr uint32_t kTailLength = 2 * kSampleRate;
constexpr uint32_t kClockPeriod = 20;

constexpr uint32_t kChannelVolume = 7;
constexpr uint32_t kSustainPedal = 64;
constexpr uint32_t kAllNotesOff = 123;

// Packs a control change with the status in the lowest byte: channel 2, controller 7 and value 100
// give 0x6407B2.
uint32_t ControllerMessage(uint32_t channel, uint32_t controller, uint32_t value) {
  return 0xB0 | channel | controller << 8 | value << 16;
}

}  // namespace

EMidiMusic::EMidiMusic() = default;

EMidiMusic::~EMidiMusic() { Close(); }

bool EMidiMusic::IsStreamSupported() { return platform::MidiSynthesizer::IsAvailable(); }

std::unique_ptr<platform::MidiSynthesizer> EMidiMusic::OpenSynthesizer(uint32_t sample_rate) {
  return platform::MidiSynthesizer::Open(sample_rate);
}

ZAMError EMidiMusic::Load(ZAMFileObject& file) {
  Clear();
  std::optional<MidiSequence> sequence = MidiSequence::Read(file);
  if (!sequence) return u"MIDI ファイルの読み込みに失敗しました。";

  const std::scoped_lock lock(mutex_);
  // A file without events loads successfully but leaves no sequencer, so Play() then reports that
  // there is no data.
  if (!sequence->events.empty()) {
    sequencer_ = std::make_unique<MidiSequencer>(std::move(*sequence), kSampleRate);
  }
  return zamErrSuccess;
}

void EMidiMusic::Clear() {
  // Close() joins the thread, which may need `mutex_`, so it runs before the lock is taken here.
  Close();
  const std::scoped_lock lock(mutex_);
  sequencer_.reset();
}

ZAMError EMidiMusic::Open() {
  const std::scoped_lock lock(mutex_);
  if (synthesizer_) return zamErrSuccess;
  synthesizer_ = OpenSynthesizer(kSampleRate);
  if (!synthesizer_) return u"MIDI ストリームデバイスを開けませんでした。";

  output_ =
      platform::AudioOutput::Open({.sample_rate = kSampleRate, .channels = 2, .bits = 16}, wake_);
  SetPaused(false);
  tail_frames_ = 0;
  quitting_ = false;
  // Without an output the piece is silent but still runs its course. The new thread cannot touch
  // the state until the caller's lock is released.
  thread_ = std::thread(output_ ? &EMidiMusic::FeedOutput : &EMidiMusic::FollowClock, this);
  return zamErrSuccess;
}

void EMidiMusic::Close() {
  Stop().Ignore();
  quitting_ = true;
  // Wakes a thread that may be sleeping without a timeout, so that it sees `quitting_`.
  wake_.Set();
  if (thread_.joinable()) thread_.join();

  const std::scoped_lock lock(mutex_);
  output_.reset();
  synthesizer_.reset();
}

ZAMError EMidiMusic::Play(bool loop) {
  const std::scoped_lock lock(mutex_);
  if (!sequencer_) return u"MIDI データがありません。";
  RETURN_IF_ERROR(Open());
  RETURN_IF_ERROR(Stop());

  // Also forgets which values were sent, so the next line sends the volume to all channels.
  channel_volumes_.fill({});
  ApplyMasterVolume();
  sequencer_->Start(loop);
  // Has to follow Stop(), which sets the event when it ends a piece that was playing.
  done_.Reset();
  playing_ = true;
  SetPaused(false);
  return zamErrSuccess;
}

ZAMError EMidiMusic::Stop() {
  const std::scoped_lock lock(mutex_);
  if (!playing_) return zamErrSuccess;
  // A held pedal would outlast the notes.
  for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
    synthesizer_->SendShort(ControllerMessage(channel, kSustainPedal, 0));
    synthesizer_->SendShort(ControllerMessage(channel, kAllNotesOff, 0));
  }
  EndPlaying();
  // Lifts a pause, so that the tail can fade out.
  SetPaused(false);
  return zamErrSuccess;
}

void EMidiMusic::EndPlaying() {
  playing_ = false;
  KeepSounding();
  done_.Set();
}

void EMidiMusic::KeepSounding() {
  // Two seconds, counted anew from each call.
  tail_frames_ = kTailLength;
  wake_.Set();
}

ZAMError EMidiMusic::Pause() {
  const std::scoped_lock lock(mutex_);
  if (!playing_) return kNotPlaying;
  SetPaused(true);
  return zamErrSuccess;
}

ZAMError EMidiMusic::Restart() {
  const std::scoped_lock lock(mutex_);
  if (!playing_) return kNotPlaying;
  // A running piece is left alone, because SetPaused() restarts the clock and the time since the
  // last tick would be lost.
  if (paused_) SetPaused(false);
  return zamErrSuccess;
}

void EMidiMusic::SetPaused(bool paused) {
  paused_ = paused;
  // Time spent paused or idle must not count as music.
  clock_ticks_ = platform::TickCount();
  if (output_) output_->SetPaused(paused);
  wake_.Set();
}

ZAMError EMidiMusic::WaitForEnd(uint32_t milliseconds) {
  // Waits without `mutex_`, which the thread needs in order to reach the end.
  return done_.Wait(milliseconds) ? zamErrSuccess : zamErrTimeout;
}

ZAMError EMidiMusic::SetVolume(uint32_t volume) {
  const std::scoped_lock lock(mutex_);
  master_volume_ = std::min(volume, kFullVolume);
  ApplyMasterVolume();
  return zamErrSuccess;
}

void EMidiMusic::ApplyMasterVolume() {
  for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
    SetChannelVolume(channel, master_volume_).Ignore();
  }
}

ZAMError EMidiMusic::SetChannelVolume(uint32_t channel, uint32_t master_volume) {
  const std::scoped_lock lock(mutex_);
  if (channel >= kChannelCount) return zamErrInvalidParam;
  if (!synthesizer_) return zamErrSuccess;

  ChannelVolume& volume = channel_volumes_[channel];
  // The music's own volume is scaled by the master: at kFullVolume it passes unchanged, at 0 the
  // channel is silent.
  const uint32_t value = std::min(master_volume, kFullVolume) * volume.of_music / kFullVolume;
  if (volume.sent == value) return zamErrSuccess;
  volume.sent = value;
  return synthesizer_->SendShort(ControllerMessage(channel, kChannelVolume, value))
             ? zamErrSuccess
             : u"チャネルボリュームの設定に失敗しました。";
}

ZAMError EMidiMusic::SendShortMessage(uint32_t message) {
  const std::scoped_lock lock(mutex_);
  if (!synthesizer_) return zamErrSuccess;
  // Without this, a message sent while no music plays would not be rendered.
  KeepSounding();
  return synthesizer_->SendShort(message) ? zamErrSuccess
                                          : u"MIDI ショートメッセージの送信に失敗しました。";
}

ZAMError EMidiMusic::SendLongMessage(std::span<const uint8_t> bytes) {
  const std::scoped_lock lock(mutex_);
  if (!synthesizer_) return zamErrSuccess;
  KeepSounding();
  return synthesizer_->SendLong(bytes) ? zamErrSuccess : u"ロングメッセージの出力に失敗しました。";
}

void EMidiMusic::FeedOutput() {
  std::array<int16_t, 2 * kBlockLength> block{};
  uint32_t queued = 0;
  while (wake_.Wait() && !quitting_) {
    const std::scoped_lock lock(mutex_);
    while (output_->TakePlayedBlock()) --queued;
    // Tops the queue up: if two of five blocks have been played, two more are rendered. Once
    // nothing sounds the queue drains, and the thread sleeps until it is woken.
    for (; queued < kBlocksAhead && IsSounding(); ++queued) {
      Render(block.data(), kBlockLength);
      output_->QueueBlock({reinterpret_cast<const uint8_t*>(block.data()), sizeof block});
    }
  }
}

void EMidiMusic::FollowClock() {
  uint64_t thousandths = 0;
  while (!quitting_) {
    wake_.Wait(playing_ ? kClockPeriod : platform::kInfinite);
    const std::scoped_lock lock(mutex_);
    if (!playing_ || paused_) continue;
    const uint32_t now = platform::TickCount();
    // Whole frames are rendered and the rest is carried over, so rounding does not add up. 15 ms
    // give 661500 thousandths: 661 frames now and 500 thousandths for the next round. The unsigned
    // difference stays right when the tick count wraps.
    thousandths += uint64_t{now - clock_ticks_} * kSampleRate;
    clock_ticks_ = now;
    Render(nullptr, static_cast<uint32_t>(thousandths / 1000));
    thousandths %= 1000;
  }
}

// Without `samples` only the time passes.
void EMidiMusic::Render(int16_t* samples, uint32_t frames) {
  // Reduced before the loop, so a tail that starts in this block keeps its full length.
  tail_frames_ -= std::min(tail_frames_, frames);
  for (uint32_t done = 0; done < frames;) {
    if (playing_) {
      while (const MidiEvent* event = sequencer_->TakeDueEvent()) Send(*event);
      if (sequencer_->HasEnded()) EndPlaying();
    }
    // Steps from event to event, so that each is heard at its own frame. With one due after 300 of
    // 1024 frames, 300 are rendered, the event is sent and the other 724 follow.
    const uint32_t step = playing_ ? sequencer_->Advance(frames - done) : frames - done;
    if (samples) synthesizer_->Render(samples + 2 * size_t{done}, step);
    done += step;
  }
}

void EMidiMusic::Send(const MidiEvent& event) {
  if (event.kind == MidiEvent::Kind::kVolume) {
    // The event is not passed on as it is; it is stored and sent scaled by the master volume.
    channel_volumes_[event.Channel()].of_music = event.SecondData();
    SetChannelVolume(event.Channel(), master_volume_).Ignore();
  } else if (event.kind == MidiEvent::Kind::kLong) {
    synthesizer_->SendLong(event.bytes);
    // It may have been a reset, which turns every channel back up.
    for (ChannelVolume& volume : channel_volumes_) volume.sent.reset();
    ApplyMasterVolume();
  } else {
    synthesizer_->SendShort(event.value);
  }
}

}  // namespace pimora
