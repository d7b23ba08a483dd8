#include <gtest/gtest.h>

#include <filesystem>

#include "support/engine_sandbox.h"
#include "support/loopback_server.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

TEST(DownloadThreads, ScriptsReadUrlsAndLearnOfFailures) {
  const EngineSandbox sandbox;
  sandbox.Write("site/news.txt", "first\r\nsecond\r\n");
  sandbox.Write("precious", "kept");
  sandbox.Write("copy.txt", std::string(100, 'x'));
  const LoopbackServer server(SourceDirectory(), "http", sandbox.Path("site"));

  const EngineRun run = sandbox.RunSource(R"(
Include "testing.vdh"

Function void Report(Reference file)
  While file.IsFileDownloaded() == 0
  EndWhile
  Print(file.IsFileDownloadFailed())
EndFunc

Function void main(Reference arguments)
  String site := arguments[0]
  String line
  File file
  Print(file.Open(site + "/news.txt", 2))
  file.ReadText(line)
  Print(line)
  Print(file.GetDownloadingFileLength())

  file.OpenURL(site + "/news.txt", "copy.txt")
  Report(file)
  Print(file.GetCurrentDownloaded())
  file.OpenURL(site + "/missing", "precious")
  Report(file)
  file.OpenURL(site + "/missing", "absent.bin")
  Report(file)
  file.OpenURL(site + "/cut-chunked")
  Report(file)
  file.OpenURL(site + "/stall")
  Print(file.IsFileDownloaded())
  file.CancelFileDownloading()
  Report(file)
  Print(file.OpenURL("ftp://127.0.0.1/x", "precious"))
  Print(file.OpenURL(arguments[1], "precious"))
EndFunc
)",
                                          server.Url("") + " http://127.0.0.1:1/unreachable");
  EXPECT_EQ(run.output, "0\nfirst\n15\n0\n15\n-1\n-1\n-1\n0\n-1\n1\n1\n") << run.errors;
  EXPECT_EQ(sandbox.Read("copy.txt"), "first\r\nsecond\r\n");
  // Neither the error page nor an unfinished body takes the name of a local file.
  EXPECT_EQ(sandbox.Read("precious"), "kept");
  EXPECT_FALSE(std::filesystem::exists(sandbox.Path("absent.bin")));
}

// Each thread downloads with a File of its own, and a download that ends while the File is still
// being opened on it must not race with the opening.
TEST(DownloadThreads, SeveralScriptThreadsDownloadAtOnce) {
  const EngineSandbox sandbox;
  sandbox.Write("site/news.txt", "first\r\nsecond\r\n");
  const LoopbackServer server(SourceDirectory(), "http", sandbox.Path("site"));

  const EngineRun run = sandbox.RunSource(R"(
Include "host.vdh"
Include "testing.vdh"

Function Integer Fetch(String url)
  Integer read
  For round := 0 While round < 10
    File file
    file.OpenURL(url)
    String line
    file.ReadText(line)
    read += line == "first" ? 1 : 0
  Next
  Return read
EndFunc

Function void main(Reference arguments)
  String url := arguments[0] + "/news.txt"
  Thread first, second, third
  first.BeginThread("Fetch", url)
  second.BeginThread("Fetch", url)
  third.BeginThread("Fetch", url)
  Print(first.GetThreadResult() + second.GetThreadResult() + third.GetThreadResult())
EndFunc
)",
                                          server.Url(""));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "30\n") << run.errors;
}

// The reader is still writing the body when the File lets go of it: closed, gone out of scope, or
// ended with its thread.
TEST(DownloadThreads, ADownloadDroppedWhileItArrivesStopsBeforeItGoes) {
  const EngineSandbox sandbox;
  sandbox.Write("site/large.bin", std::string(16 << 20, 'x'));
  const LoopbackServer server(SourceDirectory(), "http", sandbox.Path("site"));

  const EngineRun run = sandbox.RunSource(R"(
Include "host.vdh"
Include "testing.vdh"

Function Integer Fetch(String url)
  File file
  file.OpenURL(url)
  Return file.GetLength() >= 0
EndFunc

Function void main(Reference arguments)
  String url := arguments[0] + "/large.bin"
  Integer dropped
  For round := 0 While round < 5
    File file
    file.OpenURL(url)
    file.Close()
    dropped -= Fetch(url)
    Thread fetcher
    fetcher.BeginThread("Fetch", url)
    dropped -= fetcher.GetThreadResult()
  Next
  Print(dropped)
EndFunc
)",
                                          server.Url(""));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "10\n") << run.errors;
}

// A save holds no body, so a download comes back failed however it stood at the save: still
// arriving, finished, or refused by the server; and so does a copy of the loaded File.
TEST(DownloadThreads, ADownloadSavedComesBackFailed) {
  const EngineSandbox sandbox;
  sandbox.Write("page.txt", "abc");
  const LoopbackServer server(SourceDirectory(), "http", sandbox.Path(""));
  sandbox.Write("game.vds", R"(Option loose type
Include "host.vdh"
Include "testing.vdh"

Function Integer State(Reference file)
  Return file.IsFileDownloaded() * 10 + file.IsFileDownloadFailed()
EndFunc

Function void main(Array arguments)
  File running, finished, missing
  File slot
  Array copies
  If arguments[0] == "load"
    slot.Open("slot.sav")
    slot.LoadContext()
  EndIf
  String site := arguments[1]
  running.OpenURL(site + "/stall")
  finished.OpenURL(site + "/page.txt")
  missing.OpenURL(site + "/missing")
  While finished.IsFileDownloaded() == 0 lor missing.IsFileDownloaded() == 0
  EndWhile
  slot.Open("slot.sav", 5)
  Print(slot.SaveContext())
  slot.Close()
  copies.Push(finished)
  Print(String(State(running)) + " " + String(State(finished)) + " " + String(State(missing)) +
        " " + String(State(copies[0])))
  String text := "unread"
  running.CancelFileDownloading()
  running.ReadText(text)
  Print(text)
  text := "unread"
  finished.ReadText(text)
  Print(text)
EndFunc
)");
  const std::string site = server.Url("");
  const EngineRun saved = sandbox.Run("game.vds save " + site);
  EXPECT_EQ(saved.output, "0\n0 -10 -11 -10\nabc\nabc\n") << saved.errors;
  const EngineRun loaded = sandbox.Run("game.vds load " + site);
  EXPECT_EQ(loaded.output, "0\n-11 -11 -11 -11\nunread\nunread\n") << loaded.errors;
}

// The script ends while the body arrives: the local file is not left half written under its name,
// whether it is new or replaces an old one.
TEST(DownloadThreads, AScriptThatEndsMidDownloadLeavesNoPartialFile) {
  const EngineSandbox sandbox;
  sandbox.Write("old.bin", "kept");
  const LoopbackServer server(SourceDirectory(), "http", sandbox.Path(""));

  const EngineRun run = sandbox.RunSource(R"(
Include "host.vdh"
Include "testing.vdh"

Function void main(Reference arguments)
  String url := arguments[0]
  File fresh, replacing
  fresh.OpenURL(url, "new.bin")
  replacing.OpenURL(url, "old.bin")
  While fresh.GetCurrentDownloaded() < 40000 lor replacing.GetCurrentDownloaded() < 40000
  EndWhile
  Print(fresh.IsFileDownloaded() lor replacing.IsFileDownloaded())
EndFunc
)",
                                          server.Url("/stall-after-pages"));
  EXPECT_EQ(run.output, "0\n") << run.errors;
  EXPECT_FALSE(std::filesystem::exists(sandbox.Path("new.bin")));
  EXPECT_TRUE(sandbox.Read("old.bin") == "kept") << "the old file is written over";
}

// Killed while the body arrives, the engine has left no file under the local name; the next
// download of that name clears away what the killed one left.
TEST(DownloadThreads, AKillMidDownloadLeavesNoFileUnderTheName) {
  const EngineSandbox sandbox;
  std::filesystem::create_directory(sandbox.Path("disk"));
  sandbox.Write("page.txt", "abc");
  const LoopbackServer server(SourceDirectory(), "http", sandbox.Path(""));
  sandbox.Write("fetch.vds", R"(Option loose type
Include "host.vdh"
Include "testing.vdh"

Function void main(Array arguments)
  File local
  If local.OpenURL(arguments[0], "disk/new.bin") != 0
    Return
  EndIf
  While local.GetCurrentDownloaded() < Integer(arguments[1]) lor local.IsFileDownloaded() == 0
    If local.GetCurrentDownloaded() >= 40000
      File marker
      marker.Open("arriving", FileCreate | FileWrite)
      marker.Close()
      Sleep(60000)
    EndIf
  EndWhile
  Print(local.IsFileDownloadFailed())
EndFunc
)");
  const std::string list = "ls -A '" + sandbox.Path("disk") + "'";
  RunCommand("exec </dev/null >/dev/null 2>&1; (" +
             sandbox.Command("fetch.vds " + server.Url("/stall-after-pages") + " 40000") +
             ") & runner=$!; for i in $(seq 400); do [ -e '" + sandbox.Path("arriving") +
             "' ] && break; sleep 0.05; done; kill -KILL $(pgrep -P $runner); wait $runner");
  ASSERT_TRUE(std::filesystem::exists(sandbox.Path("arriving")));
  EXPECT_FALSE(std::filesystem::exists(sandbox.Path("disk/new.bin")));

  const EngineRun fetched = sandbox.Run("fetch.vds " + server.Url("/page.txt") + " 3");
  EXPECT_EQ(fetched.output, "0\n") << fetched.errors;
  EXPECT_EQ(RunCommand(list).output, "new.bin\n") << fetched.errors;
  EXPECT_EQ(sandbox.Read("disk/new.bin"), "abc");
}

}  // namespace
}  // namespace pimora::test
