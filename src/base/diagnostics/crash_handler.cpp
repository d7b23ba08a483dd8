// The faulting thread may be inside malloc, so boxes and formatting happen on the report thread. It
// may also hold engine locks, which are recursive, so whatever could need those stays with it.
#include "base/diagnostics/crash_handler.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "base/io/raw_file.h"
#include "platform/dialogs.h"
#include "platform/process/debug_output.h"
#include "platform/process/process.h"
#include "platform/text/cp932.h"
#include "platform/text/unicode.h"
#include "platform/threads/clock.h"

namespace pimora {
namespace {

using platform::Fault;
using platform::FaultAction;
using platform::MessageBoxAnswer;
using platform::MessageBoxButtons;

constexpr int kRepeatsRetried = 8;
constexpr uint32_t kRetryDelay = 10;
constexpr int kCrashExitCode = -1;
constexpr size_t kBoxTextSize = 1024;

// Counts how often the same thread faults in the same way at the same place.
class RetryPolicy {
 public:
  bool ShouldRetry(const Fault& fault) {
    if (busy_.test_and_set()) return false;
    const bool repeated = fault.registers.ip == last_.registers.ip && fault.code == last_.code &&
                          fault.thread_id == last_.thread_id;
    const bool retry = !repeated || repeats_ < kRepeatsRetried;
    repeats_ = repeated && retry ? repeats_ + 1 : 0;
    last_ = fault;
    if (retry) platform::Sleep(kRetryDelay);
    busy_.clear();
    return retry;
  }

 private:
  std::atomic_flag busy_;
  Fault last_{};
  int repeats_ = 0;
};

// Passes a log on to the debug output piece by piece, so that a second crash loses little.
class DebugOutputFile final : public ZAMFileObject {
 public:
  size_t Write(const void* buffer, size_t size) override {
    platform::WriteDebugOutput(platform::DecodeCp932({static_cast<const char*>(buffer), size}));
    length_ += size;
    return size;
  }
  size_t Read(void*, size_t) override { return 0; }
  std::unique_ptr<ZAMFileObject> Duplicate() override { return nullptr; }
  uint64_t GetLargeLength() override { return length_; }
  uint64_t GetLargePosition() override { return length_; }
  uint64_t LargeSeek(int64_t, SeekOrigin) override { return length_; }

 private:
  uint64_t length_ = 0;
};

constinit RetryPolicy retry_policy;
thread_local bool reporting = false;

// A fault in `work` leaves the result at its default.
template <typename Work>
auto OnReportThread(Work work) {
  decltype(work()) result{};
  auto guarded = [&] { platform::GuardedCall([&] { result = work(); }); };
  const auto run = [](void* closure) { (*static_cast<decltype(guarded)*>(closure))(); };
  if (!platform::RunOnReportThread(run, &guarded)) guarded();
  return result;
}

// Nothing when there is nobody to ask.
std::optional<MessageBoxAnswer> Ask(const char* question, MessageBoxButtons buttons) {
  return OnReportThread([&] {
    const std::u16string text = platform::FromUtf8(question);
    return platform::TryShowMessageBox(
        {.text = text, .caption = u"◆　例外エラー情報　◆", .buttons = buttons});
  });
}

FaultAction AskToContinue(const char* question) {
  const bool resume = Ask(question, MessageBoxButtons::kYesNo) == MessageBoxAnswer::kYes;
  return resume ? FaultAction::kResume : FaultAction::kPassOn;
}

bool WriteWholeLog(ZAMFileObject& file, const Fault& fault) {
  const bool written = OnReportThread([&] { return WriteCrashLog(file, fault); });
  const ZAMExceptionLogHook hook = zamGetExceptionLogHook();
  if (!hook || platform::GuardedCall([&] { hook(file); })) return written;
  constexpr std::string_view kEmptyLine = "\r\n\r\n";
  return file.WriteExactly(kEmptyLine.data(), kEmptyLine.size()) && written;
}

bool SaveLog(const Fault& fault) {
  const std::optional<std::u16string> path = OnReportThread([] {
    return platform::AskSaveFileName({.title = u"ログファイル保存",
                                      .filter_name = u"error log file (*.log)",
                                      .filter_pattern = u"*.log",
                                      .default_extension = u"log"});
  });
  ERawFile file;
  return path && file.Open(*path, kOpenForWriting).Succeeded() && WriteWholeLog(file, fault);
}

FaultAction ReportBreakpoint(const Fault& fault) {
  char question[kBoxTextSize];
  std::snprintf(question, sizeof question,
                "ブレークポイント例外が %08" PRIX64 "H で発生しました。\n処理を続行しますか？",
                fault.registers.ip);
  return AskToContinue(question);
}

FaultAction Report(const Fault& fault) {
  char question[kBoxTextSize];
  std::snprintf(
      question, sizeof question,
      "▼ プログラム実行中に以下の例外エラーが発生しました。\n"
      "    %s\n"
      "    CS:EIP = %04X:%08" PRIX64
      "\n\n"
      "詳細をログファイルに保存しますか？\n\n"
      "※このログファイルをプログラム開発者に送ると何らかの修正情報が得られるかもしれません。\n\n"
      "≫ログを保存して実行を継続する場合には「はい」を、\n"
      "≫ログを保存せずに実行を継続する場合には「いいえ」を、\n"
      "≫ログを保存せずに終了する場合には「キャンセル」を選択してください。",
      DescribeFault(fault.code), fault.registers.cs, fault.registers.ip);

  const std::optional<MessageBoxAnswer> answer = Ask(question, MessageBoxButtons::kYesNoCancel);
  if (answer == MessageBoxAnswer::kNo) return FaultAction::kResume;
  if (answer == MessageBoxAnswer::kYes) {
    if (!SaveLog(fault)) return FaultAction::kPassOn;
    return AskToContinue("ログファイルを保存しました。\n処理を続行しますか？");
  }
  if (!answer) {
    DebugOutputFile output;
    WriteWholeLog(output, fault);
  }
  platform::ExitImmediately(kCrashExitCode);
}

}  // namespace

void InstallCrashHandler() { platform::SetFaultFilter(&zamUnhandledExceptionFilter); }

FaultAction zamUnhandledExceptionFilter(const Fault& fault) {
  if (fault.code == platform::FaultCode::kSingleStep) return FaultAction::kResume;
  if (fault.code == platform::FaultCode::kBreakpoint) return ReportBreakpoint(fault);
  // Reporting a fault of the report would only fault again.
  if (reporting) platform::ExitImmediately(kCrashExitCode);
  if (retry_policy.ShouldRetry(fault)) return FaultAction::kResume;

  reporting = true;
  const FaultAction action = Report(fault);
  reporting = false;
  return action;
}

}  // namespace pimora
