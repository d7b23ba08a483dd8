// A fault that nothing guards, with the threads of a game around it.
#include <gmock/gmock.h>

#include <chrono>

#include "support/engine_sandbox.h"

namespace pimora::test {
namespace {

using testing::HasSubstr;

// Long enough that a report which waited for it would be cut off by the sandbox's time limit.
constexpr int kRunLimitSeconds = 20;

struct CrashCase {
  const char* name;
  const char* helper_body;  // What two script threads do meanwhile.
  int holds_heap;
};

TEST(CrashThreads, EndsWithinSecondsWithTheLogWrittenWhateverOtherThreadsDo) {
  const CrashCase cases[] = {
      {"beside threads in native code", "StayInNative(60000)", 0},
      {"holding the heap's lock that threads wait for",
       R"(While true
    Array values
    For i := 1 To 100
      values += i
    Next
  EndWhile)",
       1},
  };
  for (const CrashCase& crash : cases) {
    SCOPED_TRACE(crash.name);
    const EngineSandbox sandbox;
    sandbox.Write("main.vds", std::string(R"(Option loose type
Include "testing.vdh"
DeclareType Thread

Function void Help()
  )") + crash.helper_body + R"(
EndFunc

Function void main()
  AddModule("plugins/probe.so")
  Thread[2] helpers
  helpers[0].BeginThread("Help")
  helpers[1].BeginThread("Help")
  Sleep(200)
  Print("faulting")
  FaultOnOwnThread()" + std::to_string(crash.holds_heap) +
                                  R"()
  While true
    Sleep(10)
  EndWhile
EndFunc
)");
    const auto start = std::chrono::steady_clock::now();
    const EngineRun run = sandbox.Run("main.vds", {}, kRunLimitSeconds);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(run.status, 255) << run.errors;
    EXPECT_LT(elapsed, std::chrono::seconds(8));
    EXPECT_EQ(run.output, "faulting\n");
    EXPECT_THAT(run.errors, HasSubstr("例外エラーの種類：ページアクセス例外"));
    EXPECT_THAT(run.errors, HasSubstr("データダンプ；"));
    EXPECT_THAT(run.errors, HasSubstr("Thread : 実行中"));  // The script's part of the log.
    EXPECT_THAT(run.errors, HasSubstr("[global]"));
  }
}

}  // namespace
}  // namespace pimora::test
