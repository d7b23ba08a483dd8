/*
 * Checks the trace output, the memory dump and the crash handler, the last largely through death
 * tests whose child processes really fault. The global operator new is replaced so that a test can
 * make allocations hang and prove that a report does without them. CrashHandlerTest plays the
 * person at the dialogs: the handler asks it through the installed provider, and it answers from a
 * queue and with a path for the log. An exception log hook writes a known text last, so a log that
 * ends with it is complete.
 */
#include <gmock/gmock.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <new>

#include "base/diagnostics/crash_handler.h"
#include "base/diagnostics/trace.h"
#include "base/io/memory_file.h"
#include "platform/dialogs.h"
#include "platform/process/process.h"
#include "platform/text/cp932.h"
#include "platform/text/unicode.h"
#include "platform/threads/clock.h"
#include "platform/threads/wait.h"
#include "support/faults.h"
#include "support/sanitizers.h"
#include "support/scoped_variable.h"
#include "support/scratch_directory.h"

// Once set, every allocation waits for ever, as behind an allocator's lock that a faulting thread
// holds; the second, those of one thread only.
std::atomic<bool> allocator_stuck = false;
// Read and written only by its own thread, so it needs no atomic.
thread_local bool allocations_of_this_thread_stuck = false;

// ThreadSanitizer brings its own operator new, which a program cannot replace beside it.
#ifndef THREAD_SANITIZER
void* operator new(size_t size) {
  while (allocator_stuck || allocations_of_this_thread_stuck) pause();
  // malloc may return null for a size of zero, but operator new must not, so one byte is asked for
  // instead.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
#endif

namespace pimora {
namespace {

using platform::FaultAction;
using enum platform::MessageBoxAnswer;
using testing::HasSubstr;

TEST(TraceTest, GoesToTheFileWithCrLfOrElseToTheDebugOutput) {
  const test::ScratchDirectory scratch;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(zamOpenTraceFile(scratch.WidePath("trace")));
  zamTrace("%d\nb\r\nc\rd\n\n", 1);
  // A lone line feed, a lone carriage return and the pair each become one CR LF; the pair is not
  // doubled.
  EXPECT_EQ(scratch.Read("trace"), "1\r\nb\r\nc\r\nd\r\n\r\n");
  // The failed opening leaves no trace file in use, so the next trace goes to standard error, with
  // its line feed unchanged.
  EXPECT_FALSE(zamOpenTraceFile(scratch.WidePath("missing/trace")));
  zamTrace("a\n%5000s", "cut off");
  // The message is cut at 4095 characters: "a", the line feed and 4093 blanks.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\n" + std::string(4093, ' '));
}

TEST(MemoryDumpTest, LabelsLinesAndMarksUnreadableMemory) {
  EMemoryFile file;
  // The 15 characters and the terminating zero fill the 16 bytes of the line exactly.
  zamWriteMemoryDump(file, reinterpret_cast<uint64_t>("0123456789abcd\n"), "here", 0, 16);
  // The range starts 16 bytes before 20H, so the line is headed by its own address, 10H, and not
  // by the label.
  zamWriteMemoryDump(file, 0x20, "unused", -16, 0);
  EXPECT_EQ(std::string(file.GetBytes().begin(), file.GetBytes().end()),
            "     here : 30 31 32 33 34 35 36 37 38 39 61 62 63 64 0A 00     0123456789abcd.. \r\n"
            "\r\n\r\n"
            "00000010H : ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??     ................ \r\n"
            "\r\n\r\n");
}

// Plays the user, with answers prepared by the test.
class CrashHandlerTest : public testing::Test, public platform::DialogProvider {
 protected:
  CrashHandlerTest() : previous_(platform::SetDialogProvider(this)) {
    // In this style the child starts the program anew and repeats the test up to the death
    // statement, so what a test sets up before it also holds in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The hook writes its mark and then faults itself. The report has to survive that and still
    // end properly.
    zamSetExceptionLogHook([](ZAMFileObject& log) {
      if (log.WriteExactly("hook", 4)) test::WriteToNowhere();
    });
  }
  // The provider is this object, so it must be taken out before the object is gone.
  ~CrashHandlerTest() override {
    zamSetExceptionLogHook(nullptr);
    platform::SetDialogProvider(previous_);
  }

  std::optional<platform::MessageBoxAnswer> ShowMessageBox(
      const platform::MessageBoxRequest&) override {
    // With the answers used up, no value tells the handler that there is nobody to ask.
    if (answers_.empty()) return std::nullopt;
    const auto answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  std::optional<std::u16string> AskSaveFileName(const platform::SaveDialogRequest&) override {
    return log_path_;
  }

  // Status 0 is reached only if the crash function returns, that is, if the handler let the thread
  // go on. A report that ends the process gives 255 instead.
  static void CrashOnAWorker(void (*crash)()) {
    InstallCrashHandler();
    const auto worker = platform::Thread::Start([crash] {
      crash();
      return 0;
    });
    worker->ended().Wait();
    platform::ExitImmediately(0);
  }

  // Removes the variable for the length of a test, so that the surroundings of the test run do not
  // decide whether somebody can be asked.
  test::ScopedVariable attended_{"PIMORA_UNATTENDED", std::nullopt};
  platform::DialogProvider* previous_;
  std::deque<platform::MessageBoxAnswer> answers_;
  std::optional<std::u16string> log_path_;
};

TEST_F(CrashHandlerTest, WithNobodyToAskACrashLeavesAWholeLogOnStandardError) {
  const std::pair<void (*)(), std::string> cases[] = {
      {test::WriteToNowhere, "C0000005H\r\n例外エラーの種類：ページアクセス例外"},
      {test::DivideByZero, "C0000094H\r\n例外エラーの種類：ゼロ除算例外"},
      {test::OverflowStack, "C00000FDH\r\n例外エラーの種類：スタックオーバーフロー例外"},
  };
  for (const auto& [crash, kind] : cases) {
    EXPECT_EXIT(
        CrashOnAWorker(crash), testing::ExitedWithCode(255),
        testing::AllOf(HasSubstr(kind), HasSubstr("EIP+0000H : "), HasSubstr("ESP+0000H : "),
                       HasSubstr("データダンプ；"), testing::EndsWith("hook\r\n\r\n")));
  }
}

// The hook stands for anything that a report may wait for in vain, such as a lock that the faulting
// thread holds. The alarm ends the child if the report never does.
TEST_F(CrashHandlerTest, AReportThatStallsEndsTheProcessWithWhatItHadWritten) {
  zamSetExceptionLogHook([](ZAMFileObject&) {
    for (;;) platform::Sleep(1000);
  });
  constexpr unsigned kAlarmSeconds = 20;
  // The comma expression sets the alarm in the child only. Status 255, and not death by the
  // alarm's signal, shows that the report ended by itself.
  EXPECT_EXIT((alarm(kAlarmSeconds), CrashOnAWorker(test::WriteToNowhere)),
              testing::ExitedWithCode(255), HasSubstr("データダンプ；"));
}

// A hook that writes slowly but steadily, for longer than a report may go without writing.
void WriteSlowly(ZAMFileObject& log) {
  // The five pauses add up to 4000, but no more than 800 pass between two pieces. A limit on the
  // whole report would cut this off, while a limit on silence does not.
  constexpr int kPieces = 5;
  constexpr uint32_t kPause = 800;
  for (int piece = 1; piece <= kPieces; ++piece) {
    platform::Sleep(kPause);
    const std::string text = "piece " + std::to_string(piece) + "\r\n";
    if (!log.WriteExactly(text.data(), text.size())) return;
  }
}

TEST_F(CrashHandlerTest, AReportThatGoesOnWritingIsNotCutOff) {
  zamSetExceptionLogHook(WriteSlowly);
  EXPECT_EXIT(CrashOnAWorker(test::WriteToNowhere), testing::ExitedWithCode(255),
              testing::EndsWith("piece 5\r\n"));

  // Saved, and then the person chooses not to go on.
  const test::ScratchDirectory scratch;
  log_path_ = scratch.WidePath("crash.log");
  // The first answer has the log saved, the second declines to go on.
  answers_ = {kYes, kNo};
  const platform::Fault fault{platform::FaultCode::kIllegalInstruction, 2000, {}};
  const auto report_and_show_log = [&] {
    InstallCrashHandler();
    FaultAction action = FaultAction::kResume;
    // The filter is called directly, so the loop does what a resumed thread would do: it meets the
    // same fault again until the answers are used up.
    while (action == FaultAction::kResume && !answers_.empty()) {
      action = zamUnhandledExceptionFilter(fault);
    }
    std::fputs(scratch.Read("crash.log").c_str(), stderr);
    platform::ExitImmediately(action == FaultAction::kPassOn ? 0 : 1);
  };
  EXPECT_EXIT(report_and_show_log(), testing::ExitedWithCode(0), testing::EndsWith("piece 5\r\n"));
}

// The faulting code may hold the allocator's lock, so with nobody to ask, nothing of the report
// before the hook may allocate.
TEST_F(CrashHandlerTest, WithNobodyToAskTheLogNeedsNoAllocation) {
#ifdef THREAD_SANITIZER
  GTEST_SKIP() << "allocations cannot be held back beside ThreadSanitizer";
#endif
  const test::ScopedVariable unattended("PIMORA_UNATTENDED", "1");
  constexpr unsigned kAlarmSeconds = 20;
  EXPECT_EXIT((alarm(kAlarmSeconds), CrashOnAWorker([] {
                 // Set on the worker just before the fault, as starting a thread may itself
                 // allocate. It is never cleared, since the child ends with the report.
                 allocator_stuck = true;
                 test::WriteToNowhere();
               })),
              testing::ExitedWithCode(255),
              testing::AllOf(HasSubstr("◆　例外エラー情報　◆: ▼ プログラム実行中"),
                             HasSubstr("データダンプ；"), testing::EndsWith("hook\r\n\r\n")));
}

// The report thread may allocate, as it shows the dialogs, but not the faulting one.
TEST_F(CrashHandlerTest, SavingTheLogNeedsNoAllocationOnTheFaultingThread) {
#ifdef THREAD_SANITIZER
  GTEST_SKIP() << "allocations cannot be held back beside ThreadSanitizer";
#endif
  const test::ScratchDirectory scratch;
  log_path_ = scratch.WidePath("crash.log");
  answers_ = {kYes, kNo};
  const platform::Fault fault{platform::FaultCode::kIllegalInstruction, 3000, {}};
  const auto report_and_show_log = [&] {
    constexpr unsigned kAlarmSeconds = 20;
    alarm(kAlarmSeconds);
    InstallCrashHandler();
    FaultAction action = FaultAction::kResume;
    // This thread plays the faulting one, so its allocations hang just while the filter runs. The
    // flag must be cleared before the log is read back, because that builds a string.
    allocations_of_this_thread_stuck = true;
    while (action == FaultAction::kResume && !answers_.empty()) {
      action = zamUnhandledExceptionFilter(fault);
    }
    allocations_of_this_thread_stuck = false;
    std::fputs(scratch.Read("crash.log").c_str(), stderr);
    platform::ExitImmediately(action == FaultAction::kPassOn ? 0 : 1);
  };
  // The saved log is in code page 932 and is passed on undecoded, so only ASCII parts of it are
  // compared.
  EXPECT_EXIT(report_and_show_log(), testing::ExitedWithCode(0),
              testing::AllOf(HasSubstr("CS:EIP  = "), testing::EndsWith("hook\r\n\r\n")));
}

TEST_F(CrashHandlerTest, ABreakpointResumesOnlyOnYes) {
  answers_ = {kYes};
  // On Yes the worker continues behind the breakpoint and the child ends with 0. On No the signal
  // takes its usual course and kills it.
  EXPECT_EXIT(CrashOnAWorker(test::HitBreakpoint), testing::ExitedWithCode(0), "続行しますか");
  answers_ = {kNo};
  EXPECT_EXIT(CrashOnAWorker(test::HitBreakpoint), testing::KilledBySignal(SIGTRAP), "");
}

TEST_F(CrashHandlerTest, RetriesNineTimesThenSavesTheLog) {
  const test::ScratchDirectory scratch;
  static const char kText[256] = "pointed to twice";
  // EBX points to this table, whose first entry points to the text; the other 31 are null. The
  // text can get into the log only if the dump follows both steps.
  static const char* const kPointers[32] = {kText};
  static uint32_t fresh_thread_id = 1000;
  // The counter gives another thread id each time the test is repeated in one process, beginning
  // with 1001.
  const platform::Fault fault{platform::FaultCode::kIllegalInstruction,
                              ++fresh_thread_id,
                              {.ax = 0xFFFF, .bx = reinterpret_cast<uint64_t>(kPointers)}};
  log_path_ = scratch.WidePath("crash.log");
  answers_ = {kYes, kNo};
  for (int retry = 0; retry < 9; ++retry) {
    ASSERT_EQ(zamUnhandledExceptionFilter(fault), FaultAction::kResume);
  }
  // Both answers are still there after nine calls, so those resumed without a dialog. The tenth
  // call uses them to save and then to pass the fault on.
  EXPECT_EQ(answers_.size(), 2u);
  EXPECT_EQ(zamUnhandledExceptionFilter(fault), FaultAction::kPassOn);

  const std::string log = platform::ToUtf8(platform::DecodeCp932(scratch.Read("crash.log")));
  EXPECT_THAT(log, HasSubstr("無効命令例外\r\n\r\n\r\nレジスタダンプ；\r\n"
                             "CS:EIP  = 0000:00000000\r\nEAX = 0000FFFF, EBX = "));
  // EAX holds FFFFH and gets no dump, so the one for EBX comes directly behind the heading.
  EXPECT_THAT(log, HasSubstr("データダンプ；\r\nEBX+0000H : "));
  EXPECT_THAT(log, HasSubstr("pointed to twice"));
  EXPECT_THAT(log, testing::EndsWith("hook\r\n\r\n"));
}

}  // namespace
}  // namespace pimora
