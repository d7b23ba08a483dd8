/*
 * Plays MIDI messages through FluidSynth and renders them as 16-bit stereo. PimoraOpenSynthesizer
 * silences the library once per process, then builds a synthesiser and loads its sound font;
 * failure gives null, and success hands the object to the caller. SendLong unwraps exclusive
 * messages for the library and passes other ones to SendShort, and Render writes the sound that
 * results.
 */
#include <fluidsynth.h>

#include <mutex>

#include "platform/audio/midi_synthesizer.h"

namespace pimora::platform {
namespace {

// Below 0xF0 the low four bits of a status byte hold the channel, so just its high half is
// compared; from 0xF0 on the whole byte counts.
enum Status : uint8_t {
  kNoteOff = 0x80,
  kNoteOn = 0x90,
  kKeyPressure = 0xA0,
  kController = 0xB0,
  kProgramChange = 0xC0,
  kChannelPressure = 0xD0,
  kPitchBend = 0xE0,
  kExclusive = 0xF0,
  kEndOfExclusive = 0xF7,
  kSystemReset = 0xFF,
};

constexpr double kGain = 0.5;  // The library's default is very quiet beside sampled sound.

class FluidSynthesizer final : public MidiSynthesizer {
 public:
  bool Start(const char* sound_font, uint32_t sample_rate) {
    if (!settings_) return false;
    // The settings must be in place before the synthesiser is created, because it reads them at
    // that moment.
    fluid_settings_setnum(settings_.get(), "synth.sample-rate", sample_rate);
    fluid_settings_setnum(settings_.get(), "synth.gain", kGain);
    fluid_settings_setint(settings_.get(), "synth.lock-memory", 0);
    synth_.reset(new_fluid_synth(settings_.get()));
    return synth_ && fluid_is_soundfont(sound_font) &&
           fluid_synth_sfload(synth_.get(), sound_font, /*reset_presets=*/1) != FLUID_FAILED;
  }

  // A message that the synthesiser has no use for, such as the end of a silent note, is no failure.
  bool SendShort(uint32_t message) override {
    fluid_synth_t* synth = synth_.get();
    // 0x00643C90 unpacks to status 0x90, channel 0, key 0x3C = 60 and velocity 0x64 = 100.
    const auto status = static_cast<uint8_t>(message);
    const int channel = status & 0x0F;
    const auto first = static_cast<int>(message >> 8 & 0x7F);
    const auto second = static_cast<int>(message >> 16 & 0x7F);
    switch (status & 0xF0) {
      case kNoteOff:
        fluid_synth_noteoff(synth, channel, first);
        break;
      case kNoteOn:
        fluid_synth_noteon(synth, channel, first, second);
        break;
      case kKeyPressure:
        fluid_synth_key_pressure(synth, channel, first, second);
        break;
      case kController:
        fluid_synth_cc(synth, channel, first, second);
        break;
      case kProgramChange:
        fluid_synth_program_change(synth, channel, first);
        break;
      case kChannelPressure:
        fluid_synth_channel_pressure(synth, channel, first);
        break;
      case kPitchBend:
        // Two 7-bit halves, the low one first, make 14 bits: 0x00 and 0x40 give 8192, the centre.
        fluid_synth_pitch_bend(synth, channel, second << 7 | first);
        break;
      default:
        if (status == kSystemReset) fluid_synth_system_reset(synth);
    }
    return status >= kNoteOff;
  }

  bool SendLong(std::span<const uint8_t> bytes) override {
    if (bytes.empty()) return false;
    if (bytes.front() != kExclusive) {
      uint32_t message = 0;
      // Bytes 0x90, 0x3C, 0x64 become 0x643C90, the packing that SendShort takes apart. From the
      // fourth on they are ignored.
      for (size_t i = 0; i < bytes.size() && i < 3; ++i) message |= uint32_t{bytes[i]} << (8 * i);
      return SendShort(message);
    }
    bytes = bytes.subspan(1);
    // The library wants the content without its start and end marks. A lone start mark leaves
    // nothing, hence the test before back().
    if (!bytes.empty() && bytes.back() == kEndOfExclusive) bytes = bytes.first(bytes.size() - 1);
    return fluid_synth_sysex(synth_.get(), reinterpret_cast<const char*>(bytes.data()),
                             static_cast<int>(bytes.size()), nullptr, nullptr, nullptr,
                             /*dryrun=*/0) == FLUID_OK;
  }

  void Render(int16_t* samples, uint32_t frames) override {
    // Left goes to the even places and right to the odd ones, so samples must have room for 2 *
    // frames values.
    fluid_synth_write_s16(synth_.get(), static_cast<int>(frames), samples, 0, 2, samples, 1, 2);
  }

 private:
  std::unique_ptr<fluid_settings_t, void (*)(fluid_settings_t*)> settings_{new_fluid_settings(),
                                                                           delete_fluid_settings};
  // Declared after settings_ so that it is destroyed first, as the synthesiser uses them while it
  // lives.
  std::unique_ptr<fluid_synth_t, void (*)(fluid_synth_t*)> synth_{nullptr, delete_fluid_synth};
};

// The library's own drivers are never used, and probing them is slow and noisy.
void SilenceLibrary() {
  const char* no_drivers[] = {nullptr};
  fluid_audio_driver_register(no_drivers);
  for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
    fluid_set_log_function(level, nullptr, nullptr);
  }
}

}  // namespace

MidiSynthesizer* PimoraOpenSynthesizer(const char* sound_font, uint32_t sample_rate) {
  static std::once_flag silenced;
  std::call_once(silenced, SilenceLibrary);
  auto synthesizer = std::make_unique<FluidSynthesizer>();
  return synthesizer->Start(sound_font, sample_rate) ? synthesizer.release() : nullptr;
}

}  // namespace pimora::platform
