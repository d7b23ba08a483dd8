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

}  // namespace
}  // namespace pimora::test
