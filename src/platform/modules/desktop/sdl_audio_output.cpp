/*
 * Mixes a queue of sample blocks and a set of looping voices into one SDL audio device. Callers
 * fill the queue and the voices on their own threads, while SDL calls Render on its audio thread
 * to add everything up as floats, apply the gains and write the result. A finished block is
 * announced through a callback and stays queued until TakePlayedBlock removes it. The device opens
 * paused, so nothing is mixed until SetPaused(false).
 */
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/modules/desktop/back_ends.h"
#include "platform/modules/desktop/sdl_start.h"

namespace pimora::platform {
namespace {

using Gains = std::array<float, 2>;

constexpr uint32_t kCallbacksPerSecond = 80;  // At least; SDL wants a power of two of frames.

// Levels are hundredths of a decibel: 0 gives 1, -600 gives about 0.5 and -2000 gives 0.1. The
// silent level and below give exactly 0.
float LevelToGain(int32_t level) {
  return level <= AudioVoice::kSilentLevel ? 0 : static_cast<float>(std::pow(10.0, level / 2000.0));
}

uint16_t CallbackFrames(uint32_t sample_rate) {
  // Doubles while the next size still gives 80 callbacks a second. At 44100 Hz it stops at 512,
  // about 86 a second, since 1024 would give only 43.
  uint16_t frames = 64;
  while (frames < 4096 && 2u * frames * kCallbacksPerSecond <= sample_rate) frames *= 2;
  return frames;
}

class SdlAudioOutput final : public AudioOutput {
 public:
  SdlAudioOutput(const AudioFormat& format, std::function<void()> block_played)
      : format_(format),
        frame_size_(format.channels * format.bits / 8),
        played_(std::move(block_played)) {}

  ~SdlAudioOutput() override {
    // Closing waits for a running callback, so Render cannot touch members that are about to go.
    // The subsystem ends after its device.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    sdl::EndSubsystem(SDL_INIT_AUDIO);
  }

  bool OpenDevice() {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(format_.sample_rate);
    wanted.format = format_.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(format_.channels);
    wanted.samples = CallbackFrames(format_.sample_rate);
    wanted.userdata = this;
    wanted.callback = [](void* self, Uint8* samples, int size) {
      static_cast<SdlAudioOutput*>(self)->Render({samples, static_cast<size_t>(size)});
    };
    // With no changes allowed, SDL converts to what the hardware takes, and Render can count on
    // the wanted format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    return device_ != 0;
  }

  // Called without mutex_: SDL holds its device lock during the callback, where Render waits for
  // mutex_, so taking the two in the other order here could deadlock.
  void SetPaused(bool paused) override { SDL_PauseAudioDevice(device_, paused); }

  void SetMasterGain(float left, float right) override {
    const std::scoped_lock lock(mutex_);
    master_gains_ = {left, right};
  }

  void QueueBlock(std::span<const uint8_t> samples) override {
    // Drops a partial frame at the end, so that blocks join on frame boundaries: with 4-byte
    // frames, 4103 bytes become 4100.
    samples = samples.first(samples.size() - samples.size() % frame_size_);
    std::vector<uint8_t> block(samples.begin(), samples.end());
    const std::scoped_lock lock(mutex_);
    queue_.push_back(std::move(block));
  }

  void RewriteQueue(uint64_t first_frame, std::span<const uint8_t> samples) override {
    const std::scoped_lock lock(mutex_);
    const uint64_t first = first_frame * frame_size_;
    // Positions count from the last ResetQueue. With 10000 bytes played, 2000 of them in the
    // current block, that block starts at 8000. If blocks have 4000 bytes, rewriting bytes 10000
    // to 14000 fills the second half of this one and the first half of the next.
    uint64_t block_start = played_bytes_ - block_offset_;
    for (size_t i = played_blocks_; i < queue_.size(); block_start += queue_[i++].size()) {
      const uint64_t from = std::max(first, block_start);
      const uint64_t to = std::min(first + samples.size(), block_start + queue_[i].size());
      if (from < to) std::memcpy(&queue_[i][from - block_start], &samples[from - first], to - from);
    }
  }

  uint64_t PlayedFrames() const override {
    const std::scoped_lock lock(mutex_);
    return played_bytes_ / frame_size_;
  }

  bool TakePlayedBlock() override {
    const std::scoped_lock lock(mutex_);
    if (played_blocks_ == 0) return false;
    --played_blocks_;
    queue_.pop_front();
    return true;
  }

  void ResetQueue() override {
    const std::scoped_lock lock(mutex_);
    queue_.clear();
    played_blocks_ = 0;
    block_offset_ = 0;
    played_bytes_ = 0;
  }

  std::unique_ptr<AudioVoice> CreateVoice(uint32_t frames) override {
    return std::make_unique<Voice>(*this, frames);
  }

 private:
  class Voice final : public AudioVoice {
   public:
    Voice(SdlAudioOutput& output, uint32_t frames)
        : output_(output),
          ring_(frames * output.frame_size_, output.format_.bits == 8 ? 0x80 : 0) {}
    // Takes the voice off the playing list, which holds bare pointers. The output must outlive its
    // voices, since they lock its mutex.
    ~Voice() override { Stop(); }

    void Write(uint32_t first_frame, std::span<const uint8_t> samples) override {
      const std::scoped_lock lock(output_.mutex_);
      const size_t offset = std::min(first_frame * output_.frame_size_, ring_.size());
      std::copy_n(samples.data(), std::min(samples.size(), ring_.size() - offset),
                  ring_.data() + offset);
    }

    void SetLevels(int32_t volume, int32_t pan) override {
      if (output_.format_.channels == 1) pan = 0;
      const std::scoped_lock lock(output_.mutex_);
      // Pan only attenuates: 600 about halves the left side and leaves the right alone, and -600
      // does the reverse.
      gains_ = {LevelToGain(volume) * LevelToGain(std::min(-pan, 0)),
                LevelToGain(volume) * LevelToGain(std::min(pan, 0))};
    }

    void PlayFromStart() override {
      const std::scoped_lock lock(output_.mutex_);
      cursor_ = 0;
      // A voice that already plays starts over and is not listed twice, which would mix it twice.
      std::erase(output_.playing_voices_, this);
      output_.playing_voices_.push_back(this);
    }

    void Stop() override {
      const std::scoped_lock lock(output_.mutex_);
      std::erase(output_.playing_voices_, this);
    }

    uint32_t Cursor() const override {
      const std::scoped_lock lock(output_.mutex_);
      return static_cast<uint32_t>(cursor_ / output_.frame_size_);
    }

    // Runs inside Render, which already holds the mutex, so it must not lock. With a 4000-byte
    // ring and the cursor at 3000, 2048 bytes come as 1000 up to the end and 1048 from the start.
    void AddToSum(size_t size) {
      for (size_t done = 0; done < size;) {
        const size_t run = std::min(size - done, ring_.size() - cursor_);
        output_.Accumulate(done, {&ring_[cursor_], run}, gains_);
        cursor_ = (cursor_ + run) % ring_.size();
        done += run;
      }
    }

   private:
    SdlAudioOutput& output_;
    std::vector<uint8_t> ring_;
    size_t cursor_ = 0;  // In bytes.
    Gains gains_{1, 1};
  };

  void Render(std::span<uint8_t> samples) {
    const std::scoped_lock lock(mutex_);
    sum_.assign(samples.size() / (format_.bits / 8), 0.0f);
    AddQueueToSum(samples.size());
    for (Voice* voice : playing_voices_) voice->AddToSum(samples.size());

    for (size_t i = 0; i < sum_.size(); ++i) {
      // The two sides alternate, so the mask picks the left gain for even samples and the right
      // for odd ones, and in mono the first gain throughout.
      const float scaled = sum_[i] * master_gains_[i & (format_.channels - 1)];
      const auto value = static_cast<int16_t>(std::lrintf(std::clamp(scaled, -32768.f, 32767.f)));
      if (format_.bits == 8) {
        samples[i] = static_cast<uint8_t>((value >> 8) + 128);
      } else {
        std::memcpy(&samples[2 * i], &value, sizeof value);
      }
    }
  }

  // Played blocks stay in the queue until they are taken, so nothing is freed on this thread.
  void AddQueueToSum(size_t size) {
    // When the queue runs dry, the rest of the sum gets nothing from it and no time is counted as
    // played.
    for (size_t done = 0; done < size && played_blocks_ < queue_.size();) {
      const std::span<const uint8_t> rest =
          std::span(queue_[played_blocks_]).subspan(block_offset_);
      const size_t run = std::min(size - done, rest.size());
      Accumulate(done, rest.first(run), {1, 1});
      done += run;
      played_bytes_ += run;
      block_offset_ += run;
      if (run == rest.size()) {
        block_offset_ = 0;
        ++played_blocks_;
        // Called with mutex_ held, on SDL's thread, so the callback must not call back into this
        // output.
        played_();
      }
    }
  }

  // `offset` is in bytes of output.
  void Accumulate(size_t offset, std::span<const uint8_t> samples, Gains gains) {
    const size_t side_mask = format_.channels - 1;
    if (format_.bits == 8) {
      for (size_t i = 0; i < samples.size(); ++i) {
        // Brings 8-bit samples to the 16-bit scale, 255 to 32512 for example, so that Render can
        // clamp both formats alike.
        sum_[offset + i] += static_cast<float>((samples[i] - 128) * 256) * gains[i & side_mask];
      }
      return;
    }
    for (size_t i = 0; i < samples.size() / 2; ++i) {
      int16_t value = 0;
      std::memcpy(&value, &samples[2 * i], sizeof value);
      sum_[offset / 2 + i] += static_cast<float>(value) * gains[i & side_mask];
    }
  }

  const AudioFormat format_;
  const size_t frame_size_;
  const std::function<void()> played_;
  SDL_AudioDeviceID device_ = 0;

  mutable std::mutex mutex_;  // Guards the rest, and the voices. Never held across a call to SDL.
  Gains master_gains_{1, 1};
  std::deque<std::vector<uint8_t>> queue_;
  size_t played_blocks_ = 0;  // At the front of the queue.
  size_t block_offset_ = 0;   // Within the block after those.
  uint64_t played_bytes_ = 0;
  std::vector<Voice*> playing_voices_;
  std::vector<float> sum_;
};

}  // namespace

std::unique_ptr<AudioOutput> sdl::OpenAudioOutput(const AudioFormat& format,
                                                  std::function<void()> block_played) {
  // Without a sound card, probing ALSA only fills standard error. A sound server may still answer.
  if (access("/dev/snd", F_OK) != 0) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "pulseaudio", SDL_HINT_DEFAULT);
  }
  if (!sdl::StartSubsystem(SDL_INIT_AUDIO)) return nullptr;
  auto output = std::make_unique<SdlAudioOutput>(format, std::move(block_played));
  // On failure the destructor of output ends the subsystem started above.
  return output->OpenDevice() ? std::move(output) : nullptr;
}

}  // namespace pimora::platform
