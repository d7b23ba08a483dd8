// A General MIDI synthesiser that renders on request, so its caller decides what time it is. It
// plays the SoundFont that PIMORA_SOUNDFONT names, or else the system's. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace pimora::platform {

class MidiSynthesizer {
 public:
  static bool IsAvailable();
  // Null without a synthesiser or a SoundFont.
  static std::unique_ptr<MidiSynthesizer> Open(uint32_t sample_rate);
  virtual ~MidiSynthesizer() = default;

  // The status is the lowest byte. False when this is not a MIDI message.
  virtual bool SendShort(uint32_t message) = 0;
  // A system-exclusive message with its F0 and F7, or any other raw bytes.
  virtual bool SendLong(std::span<const uint8_t> bytes) = 0;

  // Interleaved stereo.
  virtual void Render(int16_t* samples, uint32_t frames) = 0;
};

// Exported by the synthesizer module.
extern "C" MidiSynthesizer* PimoraOpenSynthesizer(const char* sound_font, uint32_t sample_rate);

}  // namespace pimora::platform
