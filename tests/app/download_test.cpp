#include <gtest/gtest.h>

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
  file.OpenURL(site + "/missing")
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
  EXPECT_EQ(run.output, "0\nfirst\n15\n0\n15\n-1\n-1\n0\n-1\n1\n1\n") << run.errors;
  EXPECT_EQ(sandbox.Read("copy.txt"), "first\r\nsecond\r\n");
  EXPECT_EQ(sandbox.Read("precious"), "kept");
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

}  // namespace
}  // namespace pimora::test
