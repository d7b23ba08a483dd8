// Walks through a MIDI sequence on a clock of rendered frames. Its user alternates between taking
// the events that are due and rendering up to the next one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/midi/midi_sequence.h"

namespace pimora {

class MidiSequencer {
 public:
  MidiSequencer(MidiSequence sequence, uint32_t sample_rate);

  void Start(bool loop);
  bool HasEnded() const { return ended_; }

  // Null when none is due. Changes of tempo are followed here and not handed out.
  const MidiEvent* TakeDueEvent();
  // Once none is due: moves to the next event, but at most `limit` frames, and tells how far.
  uint32_t Advance(uint32_t limit);

 private:
  // Of the event at `index_`, which is not past the end.
  double NextEventFrame() const;
  void EndPass();

  const MidiSequence sequence_;
  const uint32_t sample_rate_;

  bool loop_ = false;
  bool ended_ = true;
  size_t index_ = 0;
  uint32_t tempo_ = 0;
  uint64_t tick_ = 0;      // Of the last event,
  double tick_frame_ = 0;  // and its exact time, so that rounding never adds up.
  double pass_frame_ = 0;  // When this pass of the loop began.
  uint64_t now_ = 0;
};

}  // namespace pimora
