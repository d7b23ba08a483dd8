#include "sound/midi/midi_sequencer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pimora {
namespace {

constexpr uint32_t kDefaultTempo = 500000;
constexpr double kShortestPassSeconds = 0.01;

}  // namespace

MidiSequencer::MidiSequencer(MidiSequence sequence, uint32_t sample_rate)
    : sequence_(std::move(sequence)), sample_rate_(sample_rate) {}

void MidiSequencer::Start(bool loop) {
  loop_ = loop && sequence_.loop_index < sequence_.events.size();
  ended_ = sequence_.events.empty();
  index_ = 0;
  tempo_ = kDefaultTempo;
  tick_ = 0;
  tick_frame_ = 0;
  pass_frame_ = 0;
  now_ = 0;
}

double MidiSequencer::NextEventFrame() const {
  const uint64_t ticks = sequence_.events[index_].tick - tick_;
  const double microseconds = static_cast<double>(ticks) * sequence_.MicrosecondsPerTick(tempo_);
  return tick_frame_ + microseconds * sample_rate_ / 1e6;
}

const MidiEvent* MidiSequencer::TakeDueEvent() {
  while (!ended_) {
    if (index_ == sequence_.events.size()) {
      EndPass();
      continue;
    }
    const double frame = NextEventFrame();
    if (std::round(frame) > static_cast<double>(now_)) break;
    tick_frame_ = frame;
    const MidiEvent& event = sequence_.events[index_++];
    tick_ = event.tick;
    if (event.kind != MidiEvent::Kind::kTempo) return &event;
    tempo_ = event.value;
  }
  return nullptr;
}

// The loop's first event follows the last one played by the ticks that lie between it and the
// event before it, so a pass lasts from that event before it to the last event.
// A pass can take next to no time, as with a tempo of 0, and must still not spin.
void MidiSequencer::EndPass() {
  ended_ = !loop_;
  if (ended_) return;
  index_ = sequence_.loop_index;
  tick_ = index_ > 0 ? sequence_.events[index_ - 1].tick : 0;
  tick_frame_ = std::max(tick_frame_, pass_frame_ + kShortestPassSeconds * sample_rate_);
  pass_frame_ = tick_frame_;
}

uint32_t MidiSequencer::Advance(uint32_t limit) {
  if (ended_) return limit;
  const double distance = std::round(NextEventFrame()) - static_cast<double>(now_);
  const auto frames = static_cast<uint32_t>(std::clamp<double>(distance, 0, limit));
  now_ += frames;
  return frames;
}

}  // namespace pimora
