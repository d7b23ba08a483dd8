// The way into the sound back ends that are loaded on first use.
#include <unistd.h>

#include <cstdlib>

#include "platform/audio/midi_synthesizer.h"
#include "platform/audio/wave_decoder.h"
#include "platform/process/dynamic_library.h"

namespace pimora::platform {
namespace {

// Gives null both when the module does not load and when it lacks the entry, so callers have one
// test to make.
template <typename Function>
Function* FindEntry(std::string_view module_name, const char* entry) {
  const DynamicLibrary* module = DynamicLibrary::LoadEngineModule(module_name);
  return module ? module->FindFunction<Function>(entry) : nullptr;
}

auto* FindSynthesizerEntry() {
  return FindEntry<decltype(PimoraOpenSynthesizer)>("synthesizer", "PimoraOpenSynthesizer");
}

const char* FindSoundFont() {
  static constexpr const char* kSystemFonts[] = {
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/soundfonts/default.sf2",
  };
  // An empty variable counts as unset. A named font that cannot be read gives null and does not
  // fall back to the system's, so a wrong setting leaves MIDI unavailable.
  if (const char* chosen = std::getenv("PIMORA_SOUNDFONT"); chosen && *chosen) {
    return access(chosen, R_OK) == 0 ? chosen : nullptr;
  }
  for (const char* font : kSystemFonts) {
    if (access(font, R_OK) == 0) return font;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<WaveDecoder> WaveDecoder::Open(const CompressedWaveFormat& format) {
  auto* open = FindEntry<decltype(PimoraOpenWaveDecoder)>("media", "PimoraOpenWaveDecoder");
  return std::unique_ptr<WaveDecoder>(open ? open(format) : nullptr);
}

// The font is looked for first, so without one the synthesizer module is not loaded here.
bool MidiSynthesizer::IsAvailable() { return FindSoundFont() && FindSynthesizerEntry(); }

std::unique_ptr<MidiSynthesizer> MidiSynthesizer::Open(uint32_t sample_rate) {
  if (!IsAvailable()) return nullptr;
  // IsAvailable has just found both the entry and the font, which is why neither is tested again.
  return std::unique_ptr<MidiSynthesizer>(FindSynthesizerEntry()(FindSoundFont(), sample_rate));
}

}  // namespace pimora::platform
