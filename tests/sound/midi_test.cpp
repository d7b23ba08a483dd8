#include <gmock/gmock.h>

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

TEST(MidiSequencer, OrdersATickKeepsRestsAndLoopsAtTheMarker) {
  std::vector<uint8_t> bytes = Tune();
  bytes.insert(bytes.begin(), 128, 0);
  EMemoryFile file(bytes);
  auto sequence = MidiSequence::Read(file);
  ASSERT_TRUE(sequence);
  MidiSequencer sequencer(std::move(*sequence), 1000);
  sequencer.Start(true);
  std::vector<std::pair<uint32_t, uint32_t>> sent;
  for (uint32_t now = 0; now < 420; now += sequencer.Advance(7)) {
    while (const MidiEvent* event = sequencer.TakeDueEvent()) sent.emplace_back(now, event->value);
  }
  EXPECT_THAT(sent, ElementsAre(Pair(0, 0x05C1), Pair(0, 0x7F3C91), Pair(0, 0x4007B1),
                                Pair(100, 0x7F4091), Pair(250, 0x7F4091), Pair(400, 0x7F4091)));

  bytes.pop_back();
  EMemoryFile cut(bytes);
  EXPECT_FALSE(MidiSequence::Read(cut));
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
    EXPECT_OK(music.Play(false));
    EXPECT_OK(music.WaitForEnd(20000));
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

// The synthesiser loads its samples through OpenMP, whose hand-overs the sanitizer cannot see.
extern "C" const char* __tsan_default_suppressions() { return "race:libgomp.so\n"; }
