// Reads the input as a MIDI file and walks through its first second, looping.
#include "base/io/memory_file.h"
#include "sound/midi/midi_sequencer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  EMemoryFile file;
  file.Open(data, size);
  std::optional<MidiSequence> sequence = MidiSequence::Read(file);
  if (!sequence) return 0;

  constexpr uint32_t kRate = 8000;
  MidiSequencer sequencer(std::move(*sequence), kRate);
  sequencer.Start(/*loop=*/true);
  for (uint32_t now = 0; now < kRate; now += sequencer.Advance(kRate)) {
    while (sequencer.TakeDueEvent()) {
    }
  }
  return 0;
}
