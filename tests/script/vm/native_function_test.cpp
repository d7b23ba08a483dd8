/*
 * Calls built-in and native functions from assembled scripts and checks the printed results, the
 * messages and some process-wide state. The native tests set `host` to a lambda that passes a C++
 * function to CallExternalAPI, so the script's arguments to Host become that function's
 * parameters. Tests that attach a local environment detach it again at the end, because the
 * fixture's context outlives it.
 */
#include <chrono>
#include <cstring>
#include <future>

#include "base/processor.h"
#include "image/glyph_smoothing.h"
#include "platform/threads/clock.h"
#include "script/object/runtime/locks.h"
#include "script/vm/environment/environment.h"
#include "script/vm/machine_fixture.h"

namespace pimora {
namespace {

using BuiltinTest = MachineFixture;
using NativeCallTest = MachineFixture;

TEST_F(BuiltinTest, SettingsCanBeChangedAndReadBack) {
  RTMEnvironment environment;
  context.SetEnvironment(&environment);
  code.Function(u"main");
  // The three rounds print "0 0", "0 0" and "5 1": for setting 2 the first call answers 5 while
  // the second reads back 1.
  for (const auto& [setting, value] : {std::pair{0, 0}, {1, 0}, {2, 5}}) {
    code.Int(setting).Int(value).Call(u"SetSystemPerformance", 2);
    code.Int(setting).Call(u"GetSystemPerformance", 1).Print(2);
  }
  code.Text(u"missing.dat").Call(u"OpenToAddArchiveFile", 1).Print().Int(1).Call(u"Exit", 1);
  EXPECT_EQ(RunMain(), "0 0 0 0 5 1 1!関数の引数の数が一致しません。");
  // Reads the flag that the script switched off and turns it back on in one step, as it is shared
  // by the whole process.
  EXPECT_FALSE(glyph_smoothing_enabled.exchange(true));
  DetectProcessorType();
  context.SetEnvironment(nullptr);
}

TEST_F(BuiltinTest, StructuresUseTheImagesClassAndFunctionsCanBeShadowed) {
  // The image's own Time has a single member, so At(0) on the result of GetLocalTime reads nYear.
  AddClass(u"Time").AddMemberVariable(u"nYear", {0, std::make_unique<RTMInteger>()});
  // Has the name of a built-in function; "mine" in the output shows that the image's function
  // wins.
  code.Function(u"Sleep").Text(u"mine").Return();
  code.Function(u"main").Call(u"GetLocalTime").At(0).Int(2000).Op(opCompare, Comparison::kGreater);
  code.Call(u"GetMemoryStatus").Member(u"nAvailVirtual").Call(u"Sleep").Print(3);
  code.Text(u"痕跡").Call(u"Trace", 1).End();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunMain(), "-1 2147483647 mine");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "痕跡");
}

TEST_F(BuiltinTest, TheClockCarriesOverTheTickCountsWrap) {
  // Starts 256 ticks short of the 32-bit wrap, so the first advance crosses it.
  platform::ManualClock clock(0xFFFFFF00);
  code.Function(u"main").Call(u"GetCurrentTime").Print().End();
  ASSERT_OK(Load());
  clock.Advance(0xF0000000);
  // The two advances add up to more than 2^32. Without a reading in between, a 32-bit count would
  // show just 0x10000000 of them.
  context.GetCurrentTime();
  clock.Advance(0x20000000);
  // `main` is the first code emitted, so its address is 0.
  EXPECT_EQ(TakeOutput(context.CallFunction(0, {})), std::to_string(0x110000000));
}

int32_t Mix(int32_t number, char* text, double real, int64_t* cell, double* variable) {
  // The two bytes come back as あ, their Shift-JIS reading. The buffer must have room beyond the
  // text passed in.
  std::strcat(text, "\x82\xA0");
  *cell = 300;
  *variable += real;
  // Becomes the result of Host, the first value printed.
  return -number;
}

int32_t Fault() { __builtin_trap(); }

// As a function does that is handed a bad handle and faults inside the engine, under the lock.
int32_t FaultUnderTheReferenceLock() {
  // Taken twice, so giving back a single level would still leave the lock held.
  EnterReferenceLock();
  EnterReferenceLock();
  __builtin_trap();
}

TEST_F(NativeCallTest, ArgumentsAreConvertedAndWrittenBack) {
  host = [](RTMContext& machine, MethodCall&) {
    return machine.CallExternalAPI(reinterpret_cast<void*>(&Mix));
  };
  code.Function(u"main").New({kString, u"s"}).New({kInt8, u"i"}).New({kReal, u"r"});
  code.Load(u"s").Text(u"abc").Assign();
  // Six script arguments fill five parameters, as the empty array contributes none. The 300
  // written through `cell` returns to an int8 as 300 - 256 = 44.
  code.Int(5).Op(opLoad, RTMStorage::kImmediate, kArray).Load(u"s").Real(2.5).Load(u"i").Load(u"r");
  code.Call(u"Host", 6).Load(u"s").Load(u"i").Load(u"r").Print(4).End();
  EXPECT_EQ(RunMain(), "-5 abcあ 44 2.5");
}

TEST_F(NativeCallTest, AFaultBecomesAnException) {
  host = [](RTMContext& machine, MethodCall&) {
    return machine.CallExternalAPI(reinterpret_cast<void*>(&Fault));
  };
  code.Function(u"main").Try(1).Call(u"Host").End();
  // The handler's frame receives a code and a text; the tests check the text.
  code.Label(1).Enter(u"@CATCH", {{kInteger, u"code"}, {kString, u"text"}});
  code.Load(u"text").Print().End();
  EXPECT_EQ(RunMain(), "外部 API 呼び出しで例外エラーが発生しました。");
}

// The fault skips the function's own Leaves: every level that it took goes with it, so another
// thread gets the lock.
TEST_F(NativeCallTest, AFaultUnderTheReferenceLockGivesUpEveryLevel) {
  // Far beyond what a loaded machine under a sanitizer needs to take a free lock.
  constexpr auto kPatience = std::chrono::seconds(60);
  host = [](RTMContext& machine, MethodCall&) {
    return machine.CallExternalAPI(reinterpret_cast<void*>(&FaultUnderTheReferenceLock));
  };
  code.Function(u"main").Try(1).Call(u"Host").End();
  code.Label(1).Enter(u"@CATCH", {{kInteger, u"code"}, {kString, u"text"}});
  code.Load(u"text").Print().End();
  SetThreadSafeMode(true);
  EXPECT_EQ(RunMain(), "外部 API 呼び出しで例外エラーが発生しました。");
  EXPECT_FALSE(HoldsReferenceLock());
  auto other_thread = std::async(std::launch::async, [] { const ReferenceLock lock; });
  // A bounded wait, because a lock that is still held would block the other thread for good.
  const std::future_status status = other_thread.wait_for(kPatience);
  EXPECT_EQ(status, std::future_status::ready);
  // The future of std::async waits for its thread when destroyed, so the test would hang here
  // without the unlock.
  if (status != std::future_status::ready) lock_state::reference_lock.unlock();  // Lets it end.
  SetThreadSafeMode(false);
}

TEST_F(NativeCallTest, AModuleOffersItsOwnExportsButNotThoseOfItsDependencies) {
  RTMEnvironment environment;
  context.SetEnvironment(&environment);
  code.Function(u"main").Text(u"libm.so.6").Call(u"AddModule", 1);
  // 1024 is 2^10, hence the 10 after AddModule's 0. getpid belongs to the C library, which libm
  // depends on, and must stay unknown.
  code.Real(1024).Call(u"ilogb", 1).Print(2).Call(u"getpid");
  EXPECT_EQ(RunMain(), "0 10!関数 'getpid' が見つかりません。");
  context.SetEnvironment(nullptr);
}

}  // namespace
}  // namespace pimora
