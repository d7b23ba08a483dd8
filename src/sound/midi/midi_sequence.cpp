/*
 * Reads the header and the track chunks of a MIDI file and merges them into one sorted list of
 * events with absolute ticks. A TrackReader for each chunk appends to the shared sequence and
 * notes the tick of its track's loop marker. The events are sorted once all tracks are in, and
 * only then can the earliest marker be turned into an index. A failure on the way gives no
 * sequence at all.
 */
#include "sound/midi/midi_sequence.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "base/io/binary_reader.h"

namespace pimora {
namespace {

using Kind = MidiEvent::Kind;

constexpr uint32_t kPrefixSize = 128;
constexpr uint32_t kHeaderSize = 6;
constexpr uint16_t kTimeCodeDivision = 0x8000;

constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kController = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kChannelPressure = 0xD0;
constexpr uint8_t kExclusive = 0xF0;
constexpr uint8_t kEscape = 0xF7;
constexpr uint8_t kMeta = 0xFF;

constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;

constexpr uint8_t kBankSelect = 0;
constexpr uint8_t kChannelVolume = 7;
constexpr uint8_t kBankSelectFine = 32;

// Appends one track's events to a sequence. A track may end with its chunk, but not within an
// event.
class TrackReader {
 public:
  TrackReader(std::span<const uint8_t> track, MidiSequence& sequence)
      : in_(track), sequence_(sequence) {}

  // An event cut off by the end of the chunk fails the reader, and with it the whole file. Bytes
  // behind the end-of-track event are ignored.
  bool Read() {
    while (!ended_ && !in_.Failed() && in_.Remaining() > 0) {
      tick_ += ReadNumber();
      ReadEvent(in_.ReadU8());
    }
    return !in_.Failed();
  }

  std::optional<uint64_t> FirstMarker() const { return first_marker_; }

 private:
  // Seven bits to a byte, highest first, with the top bit set on all but the last: 0x81 0x48 gives
  // 1 * 128 + 72 = 200. A fourth byte that announces yet another fails the track.
  uint32_t ReadNumber() {
    uint32_t number = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t byte = in_.ReadU8();
      number = number << 7 | (byte & 0x7F);
      if (byte < kStatusBit) return number;
    }
    in_.Fail();
    return 0;
  }

  void ReadEvent(uint8_t lead) {
    // Without the status bit this is already the first data byte of a message that reuses the last
    // channel status. Meta events and long messages leave that status as it is.
    if (lead < kStatusBit) {
      ReadChannelMessage(lead);
    } else if (lead < kExclusive) {
      running_status_ = lead;
      ReadChannelMessage(in_.ReadU8());
    } else if (lead == kMeta) {
      ReadMeta(in_.ReadU8());
    } else if (lead == kExclusive || lead == kEscape) {
      ReadLongMessage(lead);
    } else {
      Add(Kind::kShort, lead);
    }
  }

  // Before the first status byte the running status is 0, which takes two data bytes like most
  // messages; what it would send is no message, so it is read and left out.
  void ReadChannelMessage(uint32_t first) {
    const int type = running_status_ & 0xF0;
    const uint32_t second = type == kProgramChange || type == kChannelPressure ? 0 : in_.ReadU8();
    if (running_status_ == 0) return;
    // The bytes B3 07 64 become 0x6407B3, from which Channel() gives 3 and SecondData() gives 100.
    Add(type == kController && first == kChannelVolume ? Kind::kVolume : Kind::kShort,
        running_status_ | first << 8 | second << 16);
  }

  void ReadMeta(uint8_t type) {
    const std::vector<uint8_t> data = in_.ReadBlock(ReadNumber());
    ended_ = type == kMetaEndOfTrack;
    if (type == kMetaTempo && data.size() >= 3) {
      Add(Kind::kTempo, static_cast<uint32_t>(data[0] << 16 | data[1] << 8 | data[2]));
    }
  }

  void ReadLongMessage(uint8_t lead) {
    std::vector<uint8_t> data = in_.ReadBlock(ReadNumber());
    if (data.empty() || (data.size() == 1 && data[0] == kEscape)) {
      if (!first_marker_) first_marker_ = tick_;
      return;
    }
    // The file's data leaves out the leading 0xF0, which the message needs. After 0xF7 the bytes
    // are kept just as they stand.
    if (lead == kExclusive) data.insert(data.begin(), lead);
    Add(Kind::kLong, 0, std::move(data));
  }

  void Add(Kind kind, uint32_t value, std::vector<uint8_t> bytes = {}) {
    sequence_.events.push_back({tick_, kind, value, std::move(bytes)});
  }

  BinaryReader in_;
  MidiSequence& sequence_;
  uint64_t tick_ = 0;
  uint8_t running_status_ = 0;
  bool ended_ = false;
  std::optional<uint64_t> first_marker_;
};

// Byte 2, the device number, may have any value.
bool IsGeneralMidiReset(std::span<const uint8_t> bytes) {
  return bytes.size() == 6 && bytes[0] == kExclusive && bytes[1] == 0x7E && bytes[3] == 0x09 &&
         bytes[4] == 0x01 && bytes[5] == kEscape;
}

bool SelectsInstrument(uint32_t message) {
  const uint32_t type = message & 0xF0;
  const uint32_t controller = message >> 8 & 0xFF;
  return type == kProgramChange ||
         (type == kController && (controller == kBankSelect || controller == kBankSelectFine));
}

// Within one tick a reset comes first and the choice of instruments next, whatever their tracks.
enum class Pass { kReset, kInstruments, kMessages, kTempoAndVolume };

Pass PassOf(const MidiEvent& event) {
  switch (event.kind) {
    case Kind::kLong:
      return IsGeneralMidiReset(event.bytes) ? Pass::kReset : Pass::kMessages;
    case Kind::kShort:
      return SelectsInstrument(event.value) ? Pass::kInstruments : Pass::kMessages;
    default:
      // Coming last, a volume in the same tick as a reset follows it and is not undone by it.
      return Pass::kTempoAndVolume;
  }
}

// Gives the number of tracks.
uint32_t ReadHeader(BinaryReader& in, uint16_t& division) {
  if (in.ReadText(4) != "MThd" && !(in.Skip(kPrefixSize - 4) && in.ReadText(4) == "MThd"))
    in.Fail();
  if (in.ReadBig<uint32_t>() != kHeaderSize) in.Fail();
  const auto format = in.ReadBig<uint16_t>();
  const auto track_count = in.ReadBig<uint16_t>();
  division = in.ReadBig<uint16_t>();
  // MicrosecondsPerTick() divides by this value, or by its low byte for a time code.
  if ((division & kTimeCodeDivision ? division & 0xFF : division) == 0) in.Fail();
  return (format & 0xFF) == 0 ? 1 : track_count;
}

}  // namespace

std::optional<MidiSequence> MidiSequence::Read(ZAMFileObject& file) {
  BinaryReader in(file);
  MidiSequence sequence;
  std::optional<uint64_t> marker;
  for (uint32_t left = ReadHeader(in, sequence.division); left > 0; --left) {
    if (in.ReadText(4) != "MTrk") return std::nullopt;
    const std::vector<uint8_t> chunk = in.ReadBlock(in.ReadBig<uint32_t>());
    TrackReader track(chunk, sequence);
    if (!track.Read()) return std::nullopt;
    if (track.FirstMarker() && (!marker || track.FirstMarker() < marker)) {
      marker = track.FirstMarker();
    }
  }
  // With a track count of 0 the loop never runs, and a failed header shows only here.
  if (in.Failed()) return std::nullopt;

  std::vector<MidiEvent>& events = sequence.events;
  // Being stable, the sort keeps events of equal tick and pass in track order, and in file order
  // within a track.
  std::ranges::stable_sort(
      events, {}, [](const MidiEvent& event) { return std::pair(event.tick, PassOf(event)); });
  sequence.loop_tick = marker.value_or(0);
  // The search needs the sorted list. A marker behind the last event gives events.size(), and the
  // sequencer then does not loop.
  sequence.loop_index = static_cast<size_t>(
      std::ranges::lower_bound(events, sequence.loop_tick, {}, &MidiEvent::tick) - events.begin());
  return sequence;
}

// A time code gives frames per second, negated, and ticks per frame. Its 29 means 29.97.
double MidiSequence::MicrosecondsPerTick(uint32_t tempo) const {
  if (!(division & kTimeCodeDivision)) return static_cast<double>(tempo) / division;
  // A division of 0xE728 holds -25 and 40: 25 frames of 40 ticks each make a tick of 1000
  // microseconds, whatever the tempo.
  const int frames = -static_cast<int8_t>(division >> 8);
  return 1e6 / ((frames == 29 ? 29.97 : frames) * (division & 0xFF));
}

}  // namespace pimora
