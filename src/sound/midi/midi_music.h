// Plays a standard MIDI file on the platform's synthesiser, beside the mixer and not through it.
//
// A thread renders a few short blocks ahead of the audio output and sends each event when the
// rendering has reached its time. Without an audio device it follows the clock instead. The file's
// volume controllers never reach the synthesiser directly; they are scaled by a master volume.
//
// Loading, opening and closing belong to one thread at a time; the rest is for any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "base/error.h"
#include "base/object.h"
#include "platform/threads/wait.h"

namespace pimora {

class MidiSequencer;
class ZAMFileObject;
struct MidiEvent;

namespace platform {
class AudioOutput;
class MidiSynthesizer;
}  // namespace platform

class EMidiMusic : public ZAMObject {
  ZAM_CLASS(EMidiMusic, ZAMObject);

  static constexpr uint32_t kFullVolume = 0xFFFF;
  static constexpr uint32_t kChannelCount = 16;

  EMidiMusic();
  ~EMidiMusic() override;

  static bool IsStreamSupported();

  ZAMError Load(ZAMFileObject& file);
  // Closes and forgets the music.
  void Clear();

  // Play() opens the synthesiser by itself, and it stays open until Close() or Load().
  ZAMError Open();
  void Close();

  // A loop returns to the file's marker, or else to its start.
  ZAMError Play(bool loop);
  ZAMError Stop();
  ZAMError Pause();
  ZAMError Restart();
  bool IsPlaying() const { return playing_; }
  // zamErrTimeout while the music still plays.
  ZAMError WaitForEnd(uint32_t milliseconds);

  ZAMError SetVolume(uint32_t volume);

  // These do nothing while the synthesiser is closed.
  ZAMError SetChannelVolume(uint32_t channel, uint32_t master_volume);
  // The status is the lowest byte.
  ZAMError SendShortMessage(uint32_t message);
  ZAMError SendLongMessage(std::span<const uint8_t> bytes);

  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 protected:
  virtual std::unique_ptr<platform::MidiSynthesizer> OpenSynthesizer(uint32_t sample_rate);

 private:
  struct ChannelVolume {
    uint32_t of_music = 100;
    std::optional<uint32_t> sent;
  };

  // The two bodies of the thread.
  void FeedOutput();
  void FollowClock();

  bool IsSounding() const { return !paused_ && (playing_ || tail_frames_ > 0); }
  void Render(int16_t* samples, uint32_t frames);
  void Send(const MidiEvent& event);
  void EndPlaying();
  void SetPaused(bool paused);
  void KeepSounding();
  void ApplyMasterVolume();

  std::recursive_mutex mutex_;
  std::unique_ptr<MidiSequencer> sequencer_;
  std::atomic<bool> playing_ = false;
  bool paused_ = false;
  uint32_t tail_frames_ = 0;  // Still to render, so that released notes can die away.
  uint32_t clock_ticks_ = 0;  // How far the clock has been followed.
  uint32_t master_volume_ = kFullVolume;
  std::array<ChannelVolume, kChannelCount> channel_volumes_;

  platform::Event done_{platform::Event::Mode::kManualReset, true};
  platform::Event wake_{platform::Event::Mode::kAutoReset};
  std::unique_ptr<platform::MidiSynthesizer> synthesizer_;
  std::unique_ptr<platform::AudioOutput> output_;  // Null without an audio device.
  std::atomic<bool> quitting_ = false;
  std::thread thread_;
};

}  // namespace pimora
