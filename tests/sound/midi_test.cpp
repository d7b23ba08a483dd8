#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "platform/audio/midi_synthesizer.h"
#include "sound/midi/midi_music.h"
#include "sound/midi/midi_sequencer.h"
#include "sound_fixture.h"
#include "support/scoped_variable.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

using testing::ElementsAre;
using testing::Pair;

// A quarter note is 100 ticks and, after the change of tempo, 100 ms.
std::vector<uint8_t> Tune() {
  const ScratchDirectory folder;
  folder.Write("tune.csv",
               "0,0,Header,1,2,100\n1,0,Start_track\n1,0,Tempo,100000\n"
               "1,0,Control_c,1,7,64\n1,0,Note_on_c,1,60,127\n"
               "1,30,Text_t,\"" +
                   std::string(300, 'x') +
                   "\"\n"
                   "1,50,System_exclusive,0\n1,100,Note_on_c,1,64,127\n1,200,End_track\n"
                   "2,0,Start_track\n2,0,Program_c,1,5\n2,0,End_track\n0,0,End_of_file\n");
  const std::string file = RunCommand("csvmidi " + folder.Path("tune.csv")).output;
  return {file.begin(), file.end()};
}

struct Played {
  std::vector<std::pair<uint32_t, uint32_t>> sent;  // frame and message
  std::optional<uint32_t> end;
};

Played Play(const MidiSequence& sequence, bool loop, uint32_t frames) {
  MidiSequencer sequencer(sequence, 1000);
  sequencer.Start(loop);
  Played played;
  for (uint32_t now = 0; now < frames && !played.end; now += sequencer.Advance(7)) {
    while (const MidiEvent* event = sequencer.TakeDueEvent()) {
      played.sent.emplace_back(now, event->value);
    }
    if (sequencer.HasEnded()) played.end = now;
  }
  return played;
}

// The tune rests from its last note at 100 to the end of its track at 200. That rest is not
// played: the music ends with the note, and a loop returns from it to the marker at 50 as if the
// marker's way to the first event after it, from 0 to 100, came after the note.
TEST(MidiSequencer, OrdersATickAndLoopsFromTheLastEventToTheMarker) {
  std::vector<uint8_t> bytes = Tune();
  bytes.insert(bytes.begin(), 128, 0);
  EMemoryFile file(bytes);
  auto sequence = MidiSequence::Read(file);
  ASSERT_TRUE(sequence);

  const Played looped = Play(*sequence, true, 420);
  EXPECT_THAT(looped.sent, ElementsAre(Pair(0, 0x05C1), Pair(0, 0x7F3C91), Pair(0, 0x4007B1),
                                       Pair(100, 0x7F4091), Pair(200, 0x7F4091),
                                       Pair(300, 0x7F4091), Pair(400, 0x7F4091)));
  EXPECT_FALSE(looped.end);
  const Played once = Play(*sequence, false, 420);
  EXPECT_EQ(once.sent.size(), 4);
  EXPECT_EQ(once.end, 100);

  bytes.pop_back();
  EMemoryFile cut(bytes);
  EXPECT_FALSE(MidiSequence::Read(cut));
}

// Data before the first status byte of a track has no status to run on; it is passed over.
TEST(MidiSequencer, PassesOverDataBeforeTheFirstStatus) {
  // clang-format off
  const std::vector<uint8_t> bytes = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 100,
      'M', 'T', 'r', 'k', 0, 0, 0, 11,
      0, 0x3C, 0x40,
      0, 0x90, 0x3C, 0x7F,
      10, 0xFF, 0x2F, 0};
  // clang-format on
  EMemoryFile file(bytes);
  const auto sequence = MidiSequence::Read(file);
  ASSERT_TRUE(sequence);
  EXPECT_THAT(Play(*sequence, false, 100).sent, ElementsAre(Pair(0, 0x7F3C90)));
}

TEST(MidiMusicThread, IsAudibleAndFollowsTheMasterVolume) {
  const auto loudness = [](uint32_t volume) {
    const ScratchDirectory folder;
    const ScopedVariable driver("SDL_AUDIODRIVER", "disk");
    const ScopedVariable path("SDL_DISKAUDIOFILE", folder.Path("out.raw"));
    EMemoryFile file(Tune());
    EMidiMusic music;
    EXPECT_OK(music.Load(file));
    EXPECT_OK(music.SetVolume(volume));
    // The tune ends with a note that it never releases; the loop keeps it sounding.
    EXPECT_OK(music.Play(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    music.Close();
    int peak = 0;
    for (const int sample : SamplesOf(folder.Read("out.raw"))) peak = std::max(peak, sample);
    return peak;
  };
  const int full = loudness(0xFFFF);
  EXPECT_GT(full, 500);
  EXPECT_LT(loudness(0x8000), full / 2);
}

TEST(MidiMusicThread, NeedsASoundFontButNoDevice) {
  const ScopedVariable driver("SDL_AUDIODRIVER", "none");
  EMemoryFile file(Tune());
  EMidiMusic music;
  ASSERT_OK(music.Load(file));
  EXPECT_TRUE(music.Pause().Failed());
  {
    const ScopedVariable font("PIMORA_SOUNDFONT", "/no/such.sf2");
    EXPECT_EQ(std::u16string(music.Play(false).Text()),
              u"MIDI ストリームデバイスを開けませんでした。");
  }
  ASSERT_OK(music.Play(true));
  EXPECT_EQ(music.WaitForEnd(300), zamErrTimeout);
  ASSERT_OK(music.Play(false));
  EXPECT_OK(music.WaitForEnd(20000));
  EXPECT_FALSE(music.IsPlaying());
}

}  // namespace
}  // namespace pimora::test
