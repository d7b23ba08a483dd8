/*
 * Plays movies from scripts run by the engine and checks what they print. The scripts share a
 * prelude that opens a window, waits for playing to end and reads a frame's number back from a
 * picture of the window. One script runs twice and passes its state through game.sav; the other
 * plays a clip that ffmpeg makes first, so the machine needs ffmpeg.
 */
#include "support/engine_sandbox.h"
#include "support/movie_files.h"

namespace pimora::test {
namespace {

// AwaitEnd returns only once playing stops, so after a PlayMovie with MovieLoop something else has
// to stop the movie first.
constexpr char kPrelude[] = R"(
Include "testing.vdh"
Include "host.vdh"

Window screen
MovieSprite movie

Function void Show()
  screen.CreateDisplay("Movie", 0, 32, 32)
  screen.AddSprite(0, movie)
  movie.SetVisible(-1)
EndFunc

Function void AwaitEnd()
  While movie.IsMoviePlaying()
    Sleep(10)
  EndWhile
EndFunc

; The blue of the window's picture, which is the number of the frame that it shows.
Function Integer ShownFrame()
  screen.Refresh()
  File file
  file.Open("shot.bmp", FileCreate | FileWrite)
  file.SaveThumbnailImage(screen)
  file.Close()
  Resource shot
  shot.LoadImage("shot.bmp")
  Return shot.GetPixel(4, 4) & 0FFH
EndFunc
)";

TEST(MovieThreads, AnAnimationPlaysSeeksLoopsAndSurvivesASave) {
  const EngineSandbox sandbox;
  sandbox.Write("clip.yav", MakeYavMovie());
  const EngineRun saving = sandbox.RunSource(kPrelude + std::string(R"(
Function void main(Reference arguments)
  File save
  If arguments[0] == "load"
    save.Open("game.sav", FileRead)
    save.LoadContext()
  EndIf
  Show()
  Print(movie.PlayMovie())
  Print(movie.OpenMovie("clip.yav"))
  Print(movie.GetTotalTime())
  movie.PlayMovie(0, 1)
  AwaitEnd()
  Print(ShownFrame())

  movie.SeekFrame(0)
  movie.PlayMovie(MovieLoop | MovieIntoWindow)
  Sleep(500)
  Print(movie.IsPlaying())
  screen.Lock()
  Print(movie.SeekFrame(6))
  screen.Unlock()
  Print(movie.IsMoviePlaying())

  save.Open("game.sav", FileCreate | FileWrite)
  save.SaveContext()
  Print(ShownFrame())
  movie.PlayMovie()
  AwaitEnd()
  Print(movie.GetCurrentFrame())
EndFunc
)"),
                                             "save");
  // The -1 is the loop, still playing after a Sleep longer than the movie; the second 0 after it
  // shows that SeekFrame(6) stopped it.
  EXPECT_EQ(saving.output, "1\n0\n300\n9\n-1\n0\n0\n6\n9\n") << saving.errors;
  const EngineRun loading = sandbox.Run("main.vds load");
  // The load goes on just after SaveContext, so only the last two Prints appear, with the saved
  // frame 6 still shown.
  EXPECT_EQ(loading.output, "6\n9\n") << loading.errors;
  EXPECT_EQ(saving.status + loading.status, 0);
}

TEST(MovieThreads, ACommonFormatPlaysOverTheWindow) {
  const EngineSandbox sandbox;
  ASSERT_EQ(RunCommand("ffmpeg -v error -f lavfi -i color=red:32x32:d=0.2 -f lavfi -i sine=d=0.2 " +
                       sandbox.Path("clip.mkv"))
                .status,
            0);
  const EngineRun run = sandbox.RunSource(kPrelude + std::string(R"(
Function void main()
  Print(movie.OpenMovie("main.vds"))
  Print(movie.OpenMovie("clip.mkv"))
  Print(movie.PlayMovie())
  Show()
  Print(movie.PlayMovie())
  AwaitEnd()
  movie.PlayMovie(MovieLoop)
  Sleep(500)
  Print(movie.IsMoviePlaying())
EndFunc
)"));
  // The script itself is no movie, hence the first 1; the second is PlayMovie before Show has made
  // a window.
  EXPECT_EQ(run.output, "1\n0\n1\n0\n-1\n") << run.errors;
  EXPECT_EQ(run.status, 0) << run.errors;
}

}  // namespace
}  // namespace pimora::test
