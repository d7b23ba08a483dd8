// The faulting thread may hold any lock, the allocator's included. So the log is written from texts
// made when the handler was installed, without allocating, to a file that it opens by a path that
// the report thread has made ready, and boxes are shown from the report
// thread; a report that stalls all the same is ended by a watchdog. Engine locks are recursive, so
// the hook, which could need those the faulting thread holds, runs on that thread.
#include "base/diagnostics/crash_handler.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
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
constexpr char kCaption[] = "◆　例外エラー情報　◆";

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

// Passes a log on to the debug output piece by piece, so that a second crash loses little. It
// converts in buffers of its own, since the allocator may be what faulted.
class DebugOutputFile final : public ZAMFileObject {
 public:
  ~DebugOutputFile() override { Flush(); }

  size_t Write(const void* buffer, size_t size) override {
    std::string_view bytes(static_cast<const char*>(buffer), size);
    while (!bytes.empty()) {
      const size_t taken = std::min(bytes.size(), kPieceSize - pending_);
      bytes.copy(piece_ + pending_, taken);
      bytes.remove_prefix(taken);
      pending_ += taken;
      Pass(WholeCharacters());
    }
    length_ += size;
    return size;
  }
  size_t Read(void*, size_t) override { return 0; }
  std::unique_ptr<ZAMFileObject> Duplicate() override { return nullptr; }
  uint64_t GetLargeLength() override { return length_; }
  uint64_t GetLargePosition() override { return length_; }
  uint64_t LargeSeek(int64_t, SeekOrigin) override { return length_; }

 private:
  static constexpr size_t kPieceSize = 512;
  static constexpr unsigned char kLowestTrailByte = 0x40;

  // The length of the pending bytes without a lead byte at their end, which waits for its trail.
  size_t WholeCharacters() const {
    size_t index = 0;
    while (index < pending_) {
      if (!platform::IsCp932LeadByte(piece_[index])) {
        ++index;
      } else if (index + 1 == pending_) {
        return index;
      } else {
        index += static_cast<unsigned char>(piece_[index + 1]) >= kLowestTrailByte ? 2 : 1;
      }
    }
    return pending_;
  }

  void Pass(size_t count) {
    char16_t units[kPieceSize];
    char text[3 * kPieceSize];
    const size_t unit_count = platform::DecodeCp932({piece_, count}, units);
    platform::WriteDebugOutputUtf8({text, platform::ToUtf8({units, unit_count}, text)});
    std::memmove(piece_, piece_ + count, pending_ - count);
    pending_ -= count;
  }

  void Flush() {
    if (pending_ > 0) Pass(pending_);
  }

  char piece_[kPieceSize];
  size_t pending_ = 0;
  uint64_t length_ = 0;
};

// Ends the process when a report stalls, for whatever reason, except while a person may be
// answering one of its questions.
class ReportWatch {
 public:
  ReportWatch() { Renew(); }
  ~ReportWatch() { platform::DisarmReportWatchdog(); }
  ReportWatch(const ReportWatch&) = delete;
  ReportWatch& operator=(const ReportWatch&) = delete;

  void Renew() { platform::ArmReportWatchdog(kStallLimit, kCrashExitCode); }

  // Runs `question` without the watch when somebody may be there to answer it.
  template <typename Question>
  auto Ask(Question question) {
    const bool somebody_may_answer = platform::MayShowDialogs();
    if (somebody_may_answer) platform::DisarmReportWatchdog();
    auto answer = question();
    Renew();
    return answer;
  }

 private:
  // The longest time without a write to the log. Longer than the wait for other threads, during
  // which the log does not grow.
  static constexpr uint32_t kStallLimit = 3000;
};

constinit RetryPolicy retry_policy;
// Where the user chose to save the log. The report thread fills it in, as that allocates.
constinit platform::PreparedPath log_path;
std::atomic<bool> report_under_way = false;

// A fault in `work` leaves the result at its default.
template <typename Work>
auto OnReportThread(Work work) {
  decltype(work()) result{};
  auto guarded = [&] { platform::GuardedCall([&] { result = work(); }); };
  const auto run = [](void* closure) { (*static_cast<decltype(guarded)*>(closure))(); };
  if (!platform::RunOnReportThread(run, &guarded)) guarded();
  return result;
}

// Nothing when there is nobody to ask. The question then goes to the debug output as it is, since
// converting it for a box would allocate, and the faulting code may hold the allocator's lock.
std::optional<MessageBoxAnswer> Ask(const char* question, MessageBoxButtons buttons) {
  if (!platform::MayShowDialogs()) {
    for (const std::string_view piece : {std::string_view(kCaption), std::string_view(": "),
                                         std::string_view(question), std::string_view("\n")}) {
      platform::WriteDebugOutputUtf8(piece);
    }
    return std::nullopt;
  }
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

// Passes every write on and renews the watch around it, so that a log which is still growing,
// however long it takes, is not taken for a stall.
class WatchedFile final : public ZAMFileObject {
 public:
  WatchedFile(ZAMFileObject& file, ReportWatch& watch) : file_(file), watch_(watch) {}

  size_t Write(const void* buffer, size_t size) override {
    watch_.Renew();
    const size_t written = file_.Write(buffer, size);
    watch_.Renew();
    return written;
  }
  size_t Read(void* buffer, size_t size) override { return file_.Read(buffer, size); }
  std::unique_ptr<ZAMFileObject> Duplicate() override { return nullptr; }
  uint64_t GetLargeLength() override { return file_.GetLargeLength(); }
  uint64_t GetLargePosition() override { return file_.GetLargePosition(); }
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin) override {
    return file_.LargeSeek(offset, origin);
  }

 private:
  ZAMFileObject& file_;
  ReportWatch& watch_;
};

// The hook comes last, since it needs more of the process than the rest, and may find it stuck.
bool WriteWholeLog(ZAMFileObject& file, const Fault& fault, ReportWatch& watch) {
  WatchedFile log(file, watch);
  watch.Renew();
  const bool written = OnReportThread([&] { return WriteCrashLog(log, fault); });
  const ZAMExceptionLogHook hook = zamGetExceptionLogHook();
  watch.Renew();
  if (!hook || platform::GuardedCall([&] { hook(log); })) return written;
  constexpr std::string_view kEmptyLine = "\r\n\r\n";
  return log.WriteExactly(kEmptyLine.data(), kEmptyLine.size()) && written;
}

bool SaveLog(const Fault& fault, ReportWatch& watch) {
  const bool chosen = watch.Ask([] {
    return OnReportThread([] {
      const std::optional<std::u16string> path =
          platform::AskSaveFileName({.title = u"ログファイル保存",
                                     .filter_name = u"error log file (*.log)",
                                     .filter_pattern = u"*.log",
                                     .default_extension = u"log"});
      return path && log_path.Prepare(*path);
    });
  });
  ERawFile file;
  return chosen && file.OpenHandle(log_path.OpenForWriting(), kOpenForWriting).Succeeded() &&
         WriteWholeLog(file, fault, watch) && file.Close();
}

FaultAction ReportBreakpoint(const Fault& fault) {
  char question[kBoxTextSize];
  std::snprintf(question, sizeof question,
                "ブレークポイント例外が %08" PRIX64 "H で発生しました。\n処理を続行しますか？",
                fault.registers.ip);
  return AskToContinue(question);
}

FaultAction Report(const Fault& fault) {
  ReportWatch watch;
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

  const std::optional<MessageBoxAnswer> answer =
      watch.Ask([&] { return Ask(question, MessageBoxButtons::kYesNoCancel); });
  if (answer == MessageBoxAnswer::kNo) return FaultAction::kResume;
  if (answer == MessageBoxAnswer::kYes) {
    if (!SaveLog(fault, watch)) return FaultAction::kPassOn;
    return watch.Ask(
        [] { return AskToContinue("ログファイルを保存しました。\n処理を続行しますか？"); });
  }
  if (!answer) {
    DebugOutputFile output;
    WriteWholeLog(output, fault, watch);
  }
  platform::ExitImmediately(kCrashExitCode);
}

}  // namespace

// What a report needs is made now, while no lock can be held by a faulting thread.
void InstallCrashHandler() {
  PrepareCrashLog();
  char16_t unit;
  platform::DecodeCp932("\x82\xA0", &unit);  // Builds the table that the debug output needs.
  platform::SetFaultFilter(&zamUnhandledExceptionFilter);
}

// A fault during a report, on its thread or another, ends the process at once: reporting it would
// only wait for the first report, or fault again.
FaultAction zamUnhandledExceptionFilter(const Fault& fault) {
  if (fault.code == platform::FaultCode::kSingleStep) return FaultAction::kResume;
  if (fault.code == platform::FaultCode::kBreakpoint) return ReportBreakpoint(fault);
  if (report_under_way) platform::ExitImmediately(kCrashExitCode);
  if (retry_policy.ShouldRetry(fault)) return FaultAction::kResume;

  if (report_under_way.exchange(true)) platform::ExitImmediately(kCrashExitCode);
  const FaultAction action = Report(fault);
  report_under_way = false;
  return action;
}

}  // namespace pimora
