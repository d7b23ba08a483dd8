// Scripts whose sounds, skins and filter files have to be made first.
#include <gmock/gmock.h>

#include "codec/container/container_file.h"
#include "host/graphics/resource/sound_resource.h"
#include "host/graphics/resource/tone_filter.h"
#include "host/graphics/resource/volume_envelope.h"
#include "sound/sound_fixture.h"
#include "support/engine_sandbox.h"
#include "support/skin_builder.h"

namespace pimora::test {
namespace {

// Each test gets a fresh sandbox with its fixture, while the runs inside one test share it. That
// is how a second run finds the slot.sav that the first run wrote.
class ScriptMedia : public testing::Test {
 protected:
  void Write(const std::string& name, std::span<const uint8_t> bytes) {
    sandbox_.Write(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }

  // The lines that the script prints, with blanks between them.
  std::string Run(const std::string& source, const std::string& arguments = {}) {
    // Three lines are put before the script, so a line number in the engine's errors is three more
    // than the line within the source given here.
    EngineRun run = sandbox_.RunSource(
        "Option loose type\nInclude \"host.vdh\"\nInclude \"testing.vdh\"\n" + source, arguments);
    // An expectation and not an assertion, as a function that returns a value cannot use ASSERT.
    // The caller still compares the output afterwards.
    EXPECT_EQ(run.status, 0) << run.errors;
    // With newlines turned into blanks, an expected string also ends in a blank, as in "2 64 0 ".
    std::ranges::replace(run.output, '\n', ' ');
    return run.output;
  }

  EngineSandbox sandbox_;
};

TEST_F(ScriptMedia, SoundsLoopByTheirTagAndOutliveTheirSource) {
  // The comment block names sample 2000 as the point to rewind to, in a sound of 3000 samples. The
  // script prints the sum of the two, 5000, to show that both were read.
  Write("loop.hux",
        MakeHuxFile(LosslessInfo(), BytesOf(Ramp(3000)), 0, "#rewind-point\r\n2000\r\n"));
  // The wait for position 6000, in a sound of 3000 samples, ends only if the position counts on
  // through the repeats. The envelope with three points is refused with 1, and the same curve with
  // a fourth point runs. Both attached sounds are played after their source was released.
  const std::string output = Run(R"(
    Function void main()
      Resource source, looping, once
      Print(source.Play() + source.LoadSound("main.vds"))
      source.LoadSound("loop.hux", 0)
      Print(source.GetSoundInfo().nSampleCount + source.GetSoundInfo().nRewoundPosition)
      looping.AttachSound(source)
      once.AttachSound(source)
      source.Release()
      Print(looping.Play() + once.Play(-2))
      While once.IsPlaying() || looping.GetPlayingPosition() < 6000
        Sleep(10)
      EndWhile
      Print(looping.IsPlaying())

      Array curve := {Vector2D(1, 1), Vector2D(1, 1), Vector2D(0, 0)}
      Print(looping.SetVolumeEnvelope(curve, 0))
      curve += Vector2D(0.25, 0.5)
      looping.SetVolumeEnvelope(curve, 100)
      While looping.IsPendingEnvelope()
        Sleep(10)
      EndWhile
      Real left, right
      looping.GetVolume(left, right)
      Print(Integer(left * 100 + right * 1000))
      Print(once.SetTotalVolume(1, 0.5) + once.SetTotalVolume(4, 0.5))
      once.SetTotalVolume(-80000000H, 0.25)
      Print(Integer(once.GetTotalVolume(1) * 100 + once.GetTotalVolume(-80000000H) * 1000))
    EndFunc)");
  // True prints as -1 and a failed call counts 1. Playing nothing and loading a script as a sound
  // make the 2. The envelope ends at (0.25, 0.5), so 25 + 500 = 525. Of the volume slots 1 and 4
  // just one is accepted, hence 1, and the volumes read back give 50 + 250 = 300.
  EXPECT_EQ(output, "2 5000 0 -1 1 525 1 300 ");
}

TEST_F(ScriptMedia, ASharedSoundPlaysOnInARestoredGameWithItsEnvelopeFinished) {
  Write("tone.hux", MakeHuxFile(LosslessInfo(), BytesOf(Ramp(3000))));
  // The envelope lasts far longer than the test, so it cannot reach its last point by itself. A
  // left volume of 0.5 directly after the save, printed as 5, therefore shows that saving finished
  // it.
  const std::string source = R"(
    Resource last, middle, first
    Function void main(Array arguments)
      File file
      If arguments[0] == "load"
        file.Open("slot.sav")
        file.LoadContext()
      EndIf
      first.LoadSound("tone.hux")
      middle.AttachSound(first)
      last.AttachSound(middle)
      last.Play(0, 2)
      last.SetVolumeEnvelope({Vector2D(1, 1), Vector2D(1, 1), Vector2D(1, 1), Vector2D(0.5, 1)}, 600000)
      Print(last.IsPendingEnvelope())
      file.Open("slot.sav", FileCreate | FileWrite)
      file.SaveContext()
      Real left, right
      last.GetVolume(left, right)
      Print(Integer(left * 10))
      Print(last.IsPlaying() + middle.IsPlaying() + last.IsPendingEnvelope())
    EndFunc)";
  // The final -1 is a sum of three truth values, so exactly one of them holds: the last sound
  // plays, while the middle one does not and no envelope is pending.
  EXPECT_EQ(Run(source, "save"), "-1 5 -1 ");
  // The loaded run goes on from the point of the save, so what was printed before SaveContext does
  // not appear again.
  EXPECT_EQ(Run(source, "load"), "5 -1 ");
}

TEST_F(ScriptMedia, ASkinIsRestoredByNameAndItsMediaOutliveIt) {
  Write("skin.bin", SampleSkin()
                        .AddSound("click", 100)
                        .AddPages("<page id='title' bg='red'>"
                                  "<button id='start' style='push' x='1' y='2'/></page>")
                        .Build());
  // In each of the first two prints one call fails and one succeeds, which makes 1. What follows
  // the save uses the page, the picture and the sound after the skin's contents are deleted, so
  // these must not depend on the skin still holding them.
  const std::string source = R"(
    ResourceManager skin
    Sprite page
    Function void main(Array arguments)
      File file
      If arguments[0] == "load"
        file.Open("slot.sav")
        file.LoadContext()
      EndIf
      Print(skin.LoadResource("main.vds") + skin.LoadResource("skin.bin"))
      Print(skin.CreateFormPage(page, "title") + skin.CreateFormPage(page, "missing"))
      file.Open("slot.sav", FileCreate | FileWrite)
      file.SaveContext()

      Resource green, click
      green := skin["green"]
      click := skin["click"]
      skin.DeleteContents()
      Print(page.GetRectangle("start").top)
      Print(green.GetPixel(0, 0) & 0FFH)
      Print(click.Play())
    EndFunc)";
  EXPECT_EQ(Run(source, "save"), "1 1 2 64 0 ");
  EXPECT_EQ(Run(source, "load"), "2 64 0 ");
}

TEST_F(ScriptMedia, AToneFilterReadsShortRecordsAndMorphs) {
  EMemoryFile file;
  UXCFile container;
  // A record must be ascended from before the next one is begun, and the container closed before
  // its bytes are taken. The identifiers are padded with blanks to eight characters.
  const UXCFileHeader header = UXCFile::MakeFileHeader(kUnregisteredFileId);
  ASSERT_OK(container.Open(file, &header));
  for (const UXCRecordId id : {UXCRecordId("unknown "), UXCRecordId("red     ")}) {
    ASSERT_OK(container.DescendRecord(id));
    ASSERT_TRUE(container.WriteExactly("\x50\x60", 2));
    ASSERT_OK(container.AscendRecord());
  }
  ASSERT_OK(container.Close());
  Write("warm.tone", file.GetBytes());

  RTMToneFilter filter;
  const ImageRef image = CreateImageBuffer(kImageRgba, 1, 1, 32);
  // The filter works on the image in place, so the one pixel is set anew before each use.
  const auto filtered = [&](Pixel pixel) {
    SetImagePixel(*image, 0, 0, pixel);
    filter.ApplyFilter(*image);
    return GetImagePixel(*image, 0, 0);
  };
  ASSERT_OK(filter.LoadFilterFile(sandbox_.WidePath("warm.tone"), nullptr));
  // The red record holds two entries, 50H and 60H, for the levels 0 and 1. Red 1 becomes 60H, and
  // level 2, past the end of the record, stays as it was. The unknown record changes nothing.
  EXPECT_EQ(filtered(0x01010101), 0x01600101U);
  EXPECT_EQ(filtered(0x02020202), 0x02020202U);

  RTMToneFilter white;
  white.SetGeneralTone({{{256}, {256}, {256}, {256}}}, 0);
  // The filter is an operand and the result at once. At 128 each side gives half, rounded down by
  // itself: red 100 gives 50 + 127 = 177, or B1H, and alpha 255 gives 127 + 127 = 254, or FEH.
  filter.Morphing(filter, white, 128);
  EXPECT_EQ(filtered(0xFF640B00), 0xFEB1847FU);
  // A degree below zero leaves nothing of the first filter, so even 0 comes out white.
  filter.Morphing(filter, white, -1);
  EXPECT_EQ(filtered(0), 0xFFFFFFFFU);

  filter.SetGeneralTone({{{0}, {0}, {0}, {-128}}}, kTonePremultiplies);
  // Alpha falls from 255 to 127, and blue is multiplied by it: 200 * 127 / 255 is about 100.
  EXPECT_NEAR(filtered(0xFF0000C8) & 0xFF, 100, 1);
  // Without colour differences, pure green is its own brightness in every channel.
  filter.SetGeneralTone({{{0}, {1, kToneContrast}, {1, kToneContrast}, {0}}}, kToneInLumaChroma);
  const Pixel grey = filtered(0xFF00FF00);
  for (const int shift : {0, 8, 16}) EXPECT_NEAR(grey >> shift & 0xFF, 148, 4);
}

TEST(SoundResource, TheThresholdDecidesHowASoundIsKept) {
  using enum HUXSoundStream::Mode;
  std::vector<uint8_t> bytes = MakeHuxFile(LosslessInfo(), BytesOf(Ramp(4000)));
  EMemoryFile small(bytes);
  bytes.resize(256 * 1024);
  EMemoryFile large(bytes);
  // The sound has 4000 samples. Below a threshold of 4001 it is decoded whole; at 1000, a quarter
  // of its length, the large file is streamed from the file, but at 1001 still from memory. The
  // small file stays in memory even at 1000, and so does the large one at 0.
  EXPECT_EQ(ESoundResource::ChooseMode(large, 4001), kDecoded);
  EXPECT_EQ(ESoundResource::ChooseMode(large, 1001), kStreamFromMemory);
  EXPECT_EQ(ESoundResource::ChooseMode(large, 1000), kStreamFromFile);
  EXPECT_EQ(ESoundResource::ChooseMode(large, 0), kStreamFromMemory);
  EXPECT_EQ(ESoundResource::ChooseMode(small, 1000), kStreamFromMemory);
  EXPECT_OK(ESoundResource().Load(large, 1000));
}

TEST(VolumeEnvelope, SegmentsShareTheTimeAndSparePointsAreUnused) {
  // The points form cubic Bézier segments that share their end points, so seven points make two
  // segments and the eighth is left over. Time 0.25 is the middle of the first, with left 0.5.
  // Time 0.75 is the middle of the second, where right runs 1, 0, 0, 0 and gives 0.5 cubed, 0.125.
  const StereoVolume points[] = {{0, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {1, 0}, {0, 0}, {9, 9}};
  EXPECT_FLOAT_EQ(VolumeEnvelope::Evaluate(points, 0.25).left, 0.5F);
  EXPECT_FLOAT_EQ(VolumeEnvelope::Evaluate(points, 0.75).right, 0.125F);
  EXPECT_FLOAT_EQ(VolumeEnvelope::Evaluate(points, 1).left, 0);
}

}  // namespace
}  // namespace pimora::test
