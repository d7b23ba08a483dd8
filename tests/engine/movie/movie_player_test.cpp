/*
 * Plays generated movies and checks which frames appear, what sets their pace and how stopping
 * ends playback. RecordingPlayer notes the number painted into each frame and then calls back into
 * the test, which moves the sound or the clock on by a chosen amount. The last test plays a real
 * file into a window in real time and needs the ffmpeg program.
 */
#include <algorithm>
#include <functional>

#include "base/io/raw_file.h"
#include "engine/movie/animation_player.h"
#include "engine/movie/media_file_player.h"
#include "platform/desktop/window.h"
#include "platform/threads/clock.h"
#include "sound/sound_fixture.h"
#include "support/movie_files.h"
#include "support/scratch_directory.h"

namespace pimora::test {
namespace {

class RecordingPlayer : public YAVAnimationPlayer {
 public:
  RecordingPlayer(EWaveOutDevice* mixer, std::function<void()> on_frame)
      : on_frame_(std::move(on_frame)) {
    file_.Open(movie_.data(), movie_.size());
    EXPECT_OK(Open(file_, mixer));
  }
  // Closing has to happen here, because file_ and movie_ are destroyed before the base class
  // destructor runs.
  ~RecordingPlayer() override { Close(); }

  std::vector<uint32_t> shown;

 private:
  void DrawFrame(const PIXImageBuffer& image) override {
    EXPECT_EQ(GetImagePixel(image, 0, 0) & 0xFFFFFF, 0xFF0000u);
    // The blue byte of the pixel at (4, 4) holds the frame number. It is stored before the
    // callback, which may look at shown.
    shown.push_back(GetImagePixel(image, 4, 4) & 0xFF);
    on_frame_();
  }

  const std::string movie_ = MakeYavMovie();
  EMemoryFile file_;
  std::function<void()> on_frame_;
};

TEST(AnimationPlayer, ShowsEveryFrameInStepWithItsSound) {
  // Nobody advances this clock, so the frames can move on only with the sound that the callback
  // mixes.
  const platform::ManualClock stopped_clock;
  OfflineMixer mixer;
  RecordingPlayer player(&mixer.server, [&] { mixer.Run(kMovieSamplesPerFrame); });
  ASSERT_OK(player.Play());
  EXPECT_EQ(player.shown, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  mixer.server.Close();
  const auto heard = std::ranges::count(SamplesOf(mixer.sink.GetReadBuffer()), kMovieSample) / 2;
  EXPECT_GT(heard, 7 * kMovieSamplesPerFrame);
}

TEST(AnimationPlayer, CatchesUpByKeyFramesAndStopsWhenTold) {
  platform::ManualClock clock;
  RecordingPlayer late(nullptr, [&] { clock.Advance(1000); });
  ASSERT_OK(late.Play());
  // Each drawn frame costs a second. After frame 0 the player is so late that it jumps to key
  // frame 8, then shows the last frame.
  EXPECT_EQ(late.shown, (std::vector<uint32_t>{0, 8, 9}));

  RecordingPlayer stopped(nullptr, [&] {
    // Stop is called from inside DrawFrame of the second frame, so Play ends with index 1 as the
    // current frame.
    if (stopped.shown.size() == 2) stopped.Stop();
  });
  EXPECT_EQ(stopped.Play(), zamErrTimeout);
  EXPECT_EQ(stopped.GetCurrentFrameIndex(), 1);
}

TEST(MediaFilePlayerThreads, CoversTheWindowAndEndsOnTime) {
  const ScratchDirectory scratch;
  ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i color=red:32x32:d=0.2 -f lavfi -i "
                       "color=blue:32x32:d=0.2 -f lavfi -i sine=d=0.4 -filter_complex concat " +
                       scratch.Path("movie.mpg"))
                .status,
            0);
  scratch.Write("noise.mpg", std::string(5000, 'x'));
  EXPECT_FALSE(
      MediaFilePlayer::Open(OpenRawFile(scratch.WidePath("noise.mpg"), kOpenForReading), nullptr));

  // The mixer is declared before the player, so it outlives the player even when an assertion
  // leaves the test early.
  EWaveMixingServer mixer;
  ASSERT_OK(mixer.OpenSilent(kShortBlocks));
  const std::shared_ptr window = platform::Window::Create({.client_size = {100, 60}}, [] {});
  auto player =
      MediaFilePlayer::Open(OpenRawFile(scratch.WidePath("movie.mpg"), kOpenForReading), &mixer);
  ASSERT_TRUE(player);
  player->SetWindow(window);

  const uint64_t start = platform::RealMilliseconds();
  ASSERT_OK(player->Play());
  // The movie lasts 0.2 + 0.2 seconds, and 350 ms leaves some room for the timing of its end.
  EXPECT_GE(platform::RealMilliseconds() - start, 350u);
  // The last pixel of the 100x60 window is blue, so the 32x32 picture was stretched over it. The
  // mask ignores small errors from lossy compression.
  EXPECT_EQ(window->Snapshot().pixels.back() & 0xF0F0F0, 0x0000F0u);

  player->Stop();
  // A stop outlasts the playback it ended: playing again reports the same result.
  EXPECT_EQ(player->Play(), zamErrTimeout);
  player.reset();
  EXPECT_EQ(window->Snapshot().pixels.back() & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace pimora::test
