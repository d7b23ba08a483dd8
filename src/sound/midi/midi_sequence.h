// A standard MIDI file with its tracks merged into one list of events in playing order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pimora {

class ZAMFileObject;

struct MidiEvent {
  enum class Kind : uint8_t {
    kShort,
    kLong,    // System exclusive, or raw bytes.
    kTempo,   // `value` is microseconds per quarter note.
    kVolume,  // A short message for controller 7, which the player scales.
  };

  uint32_t Channel() const { return value & 0x0F; }
  uint32_t SecondData() const { return value >> 16 & 0x7F; }

  uint64_t tick = 0;
  Kind kind = Kind::kShort;
  uint32_t value = 0;  // A short message has its status in the lowest byte.
  std::vector<uint8_t> bytes = {};
};

struct MidiSequence {
  // Nothing for a damaged file. The file may have a prefix of 128 bytes.
  static std::optional<MidiSequence> Read(ZAMFileObject& file);

  // The duration of a tick.
  double MicrosecondsPerTick(uint32_t tempo) const;

  uint16_t division = 0;
  // A rest before the end of a track is not kept: the music ends with its last event.
  std::vector<MidiEvent> events;

  // The first empty system-exclusive message marks where a loop returns to: the first event at
  // or after its tick.
  uint64_t loop_tick = 0;
  size_t loop_index = 0;
};

}  // namespace pimora
