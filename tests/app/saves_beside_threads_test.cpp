// Every way that the main script saves, loads or dumps, beside every kind of thread that a game
// runs: none of them may freeze the engine. Each row is one kind of background thread, and each
// operation runs in a process of its own with a time limit; the saves are then loaded in another.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/engine_sandbox.h"
#include "support/loopback_server.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

// Ample for a loaded machine and a sanitizer build; a frozen engine takes for ever.
constexpr int kProcessSeconds = 60;

// The body of the background thread's endless loop goes where the template says ROW. Within the
// script, each operation also reports whether it took longer than kLimit milliseconds.
constexpr std::string_view kScript = R"(Option loose type
Include "host.vdh"
Include "testing.vdh"
Include "sweep.vdh"

Constant kLimit := 10000

Window screen
Sprite canvas
ThreadMutex guard
ThreadEvent never
InputFilter keys
Resource music
Array grown
Hash indexed
Reference kept
Thread worker
String site

Function Integer Short()
  Return 1
EndFunc

Function Integer Background()
  WndSpriteCmd command
  InputEvent event
  File download
  While 1
ROW
  EndWhile
  Return 0
EndFunc

Function void Report(String operation, Integer start, Integer result)
  Integer took := GetCurrentTime() - start
  If took > kLimit
    Print(operation + " took " + String(took))
  Else
    Print(operation + " " + String(result))
  EndIf
EndFunc

Function void Dumps()
  File dump
  dump.Open("dump.txt", FileCreate | FileWrite)
  Integer start := GetCurrentTime()
  Report("DumpContext", start, dump.DumpContext())
  start := GetCurrentTime()
  Report("DumpObject window", start, dump.DumpObject(screen))
  start := GetCurrentTime()
  Report("DumpObject sprite", start, dump.DumpObject(canvas))
  start := GetCurrentTime()
  Report("DumpObject array", start, dump.DumpObject(grown))
EndFunc

; The Reference into the globals makes the save look for its target among all of them. Making
; `saved` copies the Array that `kept` leads to, which a thread may be growing under the mutex.
Function void SaveObject()
  guard.Wait()
  Array saved := {kept, "end"}
  guard.Reset()
  File slot
  slot.Open("object.sav", FileCreate | FileWrite)
  Integer start := GetCurrentTime()
  Report("SaveObject", start, slot.SaveObject(saved))
  slot.Close()
  LoadObject()
EndFunc

Function void LoadObject()
  Array loaded
  File slot
  slot.Open("object.sav")
  Integer start := GetCurrentTime()
  Report("LoadObject", start, slot.LoadObject(loaded))
  Print(loaded[1])
EndFunc

; A load goes on just after the save, where the File that was saved into comes back closed.
Function void Context()
  File slot
  slot.Open("context.sav", FileCreate | FileWrite)
  Integer start := GetCurrentTime()
  Integer saved := slot.SaveContext()
  If slot.GetLength() == 0
    Print("loaded " + String(saved) + " " + String(worker.IsThreadRunning()))
    Exit()
  EndIf
  Report("SaveContext", start, saved)
  slot.Close()
  slot.Open("context.sav")
  slot.LoadContext()
  Print("not loaded")
EndFunc

Function void main(Array arguments)
  If arguments[0] == "LoadContext"
    File slot
    slot.Open("context.sav")
    slot.LoadContext()
    Print("not loaded")
    Return
  ElseIf arguments[0] == "LoadObject"
    LoadObject()
    Return
  EndIf
  site := arguments[1]
  screen.CreateDisplay("matrix", LevelWindow, 64, 64)
  canvas.CreateSprite(FormatRgb, 64, 64)
  screen.AddSprite(0, canvas)
  screen.EnableCommandQueue()
  keys.OpenFilter(1, screen)
  guard.Create()
  never.Create()
  WriteWave("tone.wav", 8000)
  music.LoadSound("tone.wav")
  ; The sound device is opened here: SDL keeps a little memory for good on a thread that opens it.
  music.PlayFrom(0, -1, 1)
  music.Stop()
  kept := grown
  worker.BeginThread("Background")
  Sleep(100)
  If arguments[0] == "Dumps"
    Dumps()
  ElseIf arguments[0] == "SaveObject"
    SaveObject()
  Else
    Context()
  EndIf
EndFunc
)";

struct Operation {
  const char* argument;
  const char* expected;
};

// In this order: the last two load what the ones before saved.
constexpr Operation kOperations[] = {
    {"Dumps", "DumpContext 0\nDumpObject window 0\nDumpObject sprite 0\nDumpObject array 0\n"},
    {"SaveObject", "SaveObject 0\nLoadObject 0\nend\n"},
    {"Context", "SaveContext 0\nloaded 0 -1\n"},
    {"LoadContext", "loaded 0 -1\n"},
    {"LoadObject", "LoadObject 0\nend\n"},
};

// Standard input is a pipe that stays open, so it never reaches its end.
enum class Input { kNone, kSilentPipe, kPipeWithoutLineFeed };

struct Row {
  const char* name;
  const char* body;  // Lines of the loop, indented by four.
  Input input = Input::kNone;
};

const Row kRows[] = {
    {"DrawsUnderLock",
     "    screen.Lock()\n"
     "    For i := 1 To 2000\n"
     "      canvas.FillRect(Rect(0, 0, 8, 8), i)\n"
     "    Next\n"
     "    screen.Unlock()\n"
     "    Sleep(16)\n"},
    {"DrawsUnderLockAndMutex",
     "    guard.Wait()\n"
     "    screen.Lock()\n"
     "    For i := 1 To 2000\n"
     "      canvas.FillRect(Rect(0, 0, 8, 8), i)\n"
     "    Next\n"
     "    screen.Unlock()\n"
     "    guard.Reset()\n"
     "    Sleep(16)\n"},
    {"WaitsForAnEvent", "    never.Wait()\n"},
    {"WaitsForACommand", "    screen.GetCommand(command, -1)\n"},
    {"WaitsForInput", "    keys.GetInputEvent(event, -1)\n"},
    {"SleepsBriefly", "    Sleep(5)\n"},
    {"SleepsTenSeconds", "    Sleep(10000)\n"},
    {"PlaysAndFadesSound",
     "    music.PlayFrom(0, -1, 1)\n"
     "    music.SetVolumeEnvelope({Vector2D(1.0, 1.0), Vector2D(0.5, 0.5)}, 30)\n"
     "    Sleep(20)\n"},
    {"Downloads",
     "    download.OpenURL(site + \"/news.txt\")\n"
     "    String line\n"
     "    download.ReadText(line)\n"},
    {"WaitsForAServerThatNeverAnswers", "    download.OpenURL(site + \"/silent\")\n"},
    {"ReadsADownloadThatStalls",
     "    download.OpenURL(site + \"/stall\")\n"
     "    String body\n"
     "    download.ReadText(body)\n"},
    {"ReadsStandardInput",
     "    File input\n"
     "    input.Open(\"\")\n"
     "    String line\n"
     "    input.ReadText(line)\n",
     Input::kSilentPipe},
    {"ReadsHalfALineFromStandardInput",
     "    File input\n"
     "    input.Open(\"\")\n"
     "    String line\n"
     "    input.ReadText(line)\n",
     Input::kPipeWithoutLineFeed},
    {"ReadsPartOfABlockFromStandardInput",
     "    File input\n"
     "    input.Open(\"\")\n"
     "    String bytes\n"
     "    input.Read(bytes, 10)\n",
     Input::kPipeWithoutLineFeed},
    {"WaitsForAChildProcess",
     "    Setup setup\n"
     "    Integer code\n"
     "    setup.ExecuteProcess(\"\", \"sh -c \\\"exec sleep 12 >/dev/null 2>&1\\\"\")\n"
     "    setup.GetExecuteExitCode(-1, code)\n"},
    {"WaitsForAnInstallCopy",
     "    Setup setup\n"
     "    String destination\n"
     "    String source\n"
     "    setup.AddInstallFile(\"\", \"huge\")\n"
     "    setup.BeginInstall(\"out\")\n"
     "    setup.InstallNextFile(destination, source)\n"
     "    Integer waited := setup.WaitForCurrentCopy(-1)\n"
     "    If waited == 2\n"
     "      Print(\"WaitForCurrentCopy \" + String(waited))\n"
     "    EndIf\n"},
    {"GrowsContainersUnderAMutex",
     "    guard.Wait()\n"
     "    If sizeof grown < 2000\n"
     "      grown[sizeof grown] := sizeof grown\n"
     "      indexed[String(sizeof grown)] := grown\n"
     "    EndIf\n"
     "    guard.Reset()\n"},
    {"StartsAndEndsThreads",
     "    Thread brief\n"
     "    brief.BeginThread(\"Short\")\n"
     "    brief.GetThreadResult()\n"},
    {"DumpsAndSavesItself",
     "    File own\n"
     "    own.CreateMemoryFile()\n"
     "    own.DumpContext()\n"
     "    own.DumpObject(canvas)\n"
     "    own.SaveObject(grown)\n"},
    {"ReloadsResources",
     "    music.LoadSound(\"tone.wav\")\n"
     "    music.Release()\n"},
};

class SavesBesideThreads : public testing::TestWithParam<Row> {};

TEST_P(SavesBesideThreads, EndInTimeAndLoad) {
  const EngineSandbox sandbox;
  std::filesystem::copy(SourceDirectory() + "/tests/scripts/host_classes/sweep.vdh",
                        sandbox.Path());
  sandbox.Write("site/news.txt", "first\r\nsecond\r\n");
  const LoopbackServer server(SourceDirectory(), "http", sandbox.Path("site"));
  std::string script(kScript);
  script.replace(script.find("ROW\n"), 4, GetParam().body);
  sandbox.Write("matrix.vds", script);
  // A copy of a terabyte that takes no room, which outlasts the operations.
  sandbox.Write("huge", "");
  std::filesystem::resize_file(sandbox.Path("huge"), uint64_t{1} << 40);
  std::filesystem::create_directory(sandbox.Path("out"));
  std::filesystem::create_symlink("/dev/null", sandbox.Path("out/huge"));
  ASSERT_EQ(mkfifo(sandbox.Path("pipe").c_str(), S_IRUSR | S_IWUSR), 0);
  // Opened to write as well, the pipe never reaches its end; the shell leaves bytes in it.
  const std::string pipe = "<>'" + sandbox.Path("pipe") + "'";
  const std::string input = GetParam().input == Input::kNone ? "</dev/null"
                            : GetParam().input == Input::kSilentPipe
                                ? pipe
                                : pipe + "; printf half >&0; exec";

  for (const Operation& operation : kOperations) {
    const EngineRun run =
        sandbox.Run("matrix.vds " + std::string(operation.argument) + " " + server.Url(""), {},
                    kProcessSeconds, input);
    EXPECT_EQ(run.output, operation.expected) << operation.argument << "\n" << run.errors;
    EXPECT_EQ(run.status, 0) << operation.argument << "\n" << run.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(EachKindOfThread, SavesBesideThreads, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) { return row.param.name; });

// A server that answers more slowly than the game saves: the request is kept across the saves. Sent
// anew after each, it would never be answered.
TEST(DownloadBesideSaves, IsAnsweredThoughSavesComeFaster) {
  const EngineSandbox sandbox;
  const LoopbackServer server(SourceDirectory(), "http", sandbox.Path());
  sandbox.Write("main.vds", R"(Option loose type
Include "host.vdh"
Include "testing.vdh"

ThreadEvent answered
Integer result := -1

Function Integer Fetch(String url)
  File download
  result := download.OpenURL(url)
  String body
  download.ReadText(body)
  Print(body)
  answered.Set()
  Return 0
EndFunc

Function void main(Array arguments)
  answered.Create()
  Thread fetcher
  fetcher.BeginThread("Fetch", arguments[0])
  Integer saves
  While answered.Wait(0) != 0 && saves < 200
    Sleep(50)
    File slot
    slot.CreateMemoryFile()
    slot.SaveContext()
    saves += 1
  EndWhile
  Print(String(result) + " " + String(saves > 3))
EndFunc
)");
  const EngineRun run = sandbox.Run("main.vds " + server.Url("/slow"));
  EXPECT_EQ(run.output, "ok\n0 -1\n") << run.errors;
  EXPECT_EQ(run.status, 0);
}

// A game draws on a thread that keeps the window locked for thousands of fills a frame, with no
// mutex, while the main script saves every tenth of a second and loads the last save forty times.
// The count of loads lives on disk, where the loads do not undo it.
TEST(GameBesideThreads, DrawingUnderLockSurvivesSavesAndLoads) {
  const EngineSandbox sandbox;
  const EngineRun run = sandbox.RunSource(R"(Option loose type
Include "host.vdh"
Include "testing.vdh"

Window screen
Sprite canvas
Integer frames

Function Integer Draw()
  While 1
    screen.Lock()
    For i := 1 To 2000
      canvas.FillRect(Rect(0, 0, 8, 8), i)
    Next
    screen.Unlock()
    frames += 1
    Sleep(16)
  EndWhile
  Return 0
EndFunc

Function Integer CountLoads()
  File tally
  Integer count
  If tally.Open("tally.txt", FileRead) == 0
    tally.ReadText(count)
  EndIf
  Return count
EndFunc

Function void main()
  screen.CreateDisplay("game", LevelWindow, 64, 64)
  canvas.CreateSprite(FormatRgb, 64, 64)
  screen.AddSprite(0, canvas)
  Thread painter
  painter.BeginThread("Draw")
  File slot
  Integer saves
  While CountLoads() < 40
    Sleep(100)
    slot.Open("game.sav", FileCreate | FileWrite)
    Integer saved := slot.SaveContext()
    If saved != 0
      Print("save failed")
    ElseIf slot.GetLength() > 0
      slot.Close()
      saves += 1
      If saves % 3 == 0
        File tally
        tally.Open("tally.txt", FileCreate | FileWrite)
        tally.WriteText(CountLoads() + 1)
        tally.Close()
        slot.Open("game.sav")
        slot.LoadContext()
      EndIf
    EndIf
  EndWhile
  Integer before := frames
  Sleep(300)
  Print(String(CountLoads()) + " " + String(painter.IsThreadRunning()) + " " + String(frames > before))
EndFunc
)");
  EXPECT_EQ(run.output, "40 -1 -1\n") << run.errors;
  EXPECT_EQ(run.status, 0);
}

// A window's Lock keeps other scripts out across a pause: the thread that dumps, and so parks the
// locked thread, must not get in before that thread has the lock back.
TEST(LockBesideThreads, StaysExclusiveAcrossDumps) {
  const EngineSandbox sandbox;
  const EngineRun run = sandbox.RunSource(R"(Option loose type
Include "host.vdh"
Include "testing.vdh"

Window screen
Array grown
Integer kept
Integer broken

Function Integer Hold()
  While 1
    screen.Lock()
    kept := 1
    Sleep(20)
    If kept != 1
      broken += 1
    EndIf
    kept := 0
    screen.Unlock()
  EndWhile
  Return 0
EndFunc

Function void main()
  screen.CreateDisplay("lock", LevelWindow, 64, 64)
  grown := {1, 2, 3}
  Thread holder
  holder.BeginThread("Hold")
  Sleep(100)
  For k := 1 To 100
    File dump
    dump.CreateMemoryFile()
    dump.DumpObject(grown)
    screen.Lock()
    kept := 2
    screen.Unlock()
  Next
  Print(broken)
EndFunc
)");
  EXPECT_EQ(run.output, "0\n") << run.errors;
  EXPECT_EQ(run.status, 0);
}

// A thread that locks again as soon as it unlocks must let a waiter in: the main script's, and the
// engine's own at the end of the game.
TEST(LockBesideThreads, WaitersGetTheirTurn) {
  const EngineSandbox sandbox;
  sandbox.Write("turns.vds", R"(Option loose type
Include "host.vdh"
Include "testing.vdh"

Window screen

Function Integer Hold()
  While 1
    screen.Lock()
    Sleep(200)
    screen.Unlock()
  EndWhile
  Return 0
EndFunc

Function void main()
  screen.CreateDisplay("turns", LevelWindow, 64, 64)
  Thread holder
  holder.BeginThread("Hold")
  Sleep(50)
  For k := 1 To 5
    screen.Lock()
    screen.Unlock()
  Next
  Print("done")
EndFunc
)");
  const EngineRun run = sandbox.Run("turns.vds", {}, kProcessSeconds);
  EXPECT_EQ(run.output, "done\n") << run.errors;
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace pimora::test
