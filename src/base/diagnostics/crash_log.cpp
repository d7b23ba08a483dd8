#include "base/diagnostics/crash_log.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/files/folders.h"
#include "platform/text/cp932.h"
#include "platform/text/unicode.h"

namespace pimora {
namespace {

using platform::FaultCode;

constexpr int kBytesPerLine = 16;
constexpr int kCodeReach = 256;
constexpr int kStackDumpSize = 512;
constexpr int kRegisterDumpSize = 256;
constexpr int kPointersFollowed = 8;
constexpr int kPointerDumpSize = 128;
constexpr uint64_t kLowestPointer = 0x10000;

constexpr struct {
  FaultCode code;
  const char* text;
} kFaultTexts[] = {
    {FaultCode::kAccessViolation, "ページアクセス例外"},
    {FaultCode::kMisalignment, "アライメント例外"},
    {FaultCode::kArrayBounds, "配列境界例外"},
    {FaultCode::kFloatDenormal, "FPU デノーマルオペランド例外"},
    {FaultCode::kFloatDivideByZero, "FPU ゼロ除算例外"},
    {FaultCode::kFloatInexact, "FPU 精度例外"},
    {FaultCode::kFloatInvalid, "FPU 不正オペランド例外"},
    {FaultCode::kFloatOverflow, "FPU オーバーフロー例外"},
    {FaultCode::kFloatStackCheck, "FPU スタックチェック例外"},
    {FaultCode::kFloatUnderflow, "FPU アンダーフロー例外"},
    {FaultCode::kIntegerDivideByZero, "ゼロ除算例外"},
    {FaultCode::kIntegerOverflow, "オーバーフロー例外"},
    {FaultCode::kPrivilegedInstruction, "特権命令例外"},
    {FaultCode::kInPageError, "ページ例外"},
    {FaultCode::kIllegalInstruction, "無効命令例外"},
    {FaultCode::kStackOverflow, "スタックオーバーフロー例外"},
    {FaultCode::kInvalidDisposition, "不正ディスポジション例外"},
    {FaultCode::kGuardPage, "保護ページ例外"},
};

std::atomic<ZAMExceptionLogHook> log_hook = nullptr;

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  char text[2048] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

std::string AddressLabel(uint64_t address) { return Format("%08" PRIX64 "H", address); }

// Remembers a failed write, so that the log's sections need not.
class LogWriter {
 public:
  explicit LogWriter(ZAMFileObject& file) : file_(file) {}

  bool succeeded() const { return succeeded_; }

  void Text(std::string_view utf8) { Bytes(platform::EncodeCp932(platform::FromUtf8(utf8))); }

  void Dump(uint64_t address, std::string_view label, int start, int end) {
    for (int64_t offset = start; offset < end; offset += kBytesPerLine) {
      const uint64_t line = address + static_cast<uint64_t>(offset);
      DumpLine(line, offset == 0 ? Format("%9s", std::string(label).c_str()) : AddressLabel(line));
    }
    Bytes("\r\n\r\n");
  }

 private:
  void Bytes(std::string_view bytes) {
    if (!file_.WriteExactly(bytes.data(), bytes.size())) succeeded_ = false;
  }

  void DumpLine(uint64_t address, const std::string& label) {
    uint8_t bytes[kBytesPerLine] = {};
    const bool readable = platform::ReadMemoryChecked(address, bytes, sizeof bytes);
    std::string numbers;
    std::string characters;
    for (const uint8_t byte : bytes) {
      numbers += readable ? Format("%02X ", byte) : "?? ";
      characters += byte < ' ' ? '.' : static_cast<char>(byte);
    }
    Bytes(label + " : " + numbers + "    " + characters + " \r\n");
  }

  ZAMFileObject& file_;
  bool succeeded_ = true;
};

void WriteHeader(LogWriter& log, const platform::Fault& fault) {
  const platform::Registers& registers = fault.registers;
  log.Text("モジュール：" + platform::ToUtf8(platform::ExecutablePath()) + "\r\n");
  log.Text(Format("例外エラーがスレッド %08XH で発生しました。\r\n", fault.thread_id));
  log.Text(Format("例外エラーコード：%08XH\r\n", static_cast<uint32_t>(fault.code)));
  log.Text(Format("例外エラーの種類：%s\r\n\r\n\r\n", DescribeFault(fault.code)));
  log.Text("レジスタダンプ；\r\n");
  log.Text(Format("CS:EIP  = %04X:%08" PRIX64 "\r\n", registers.cs, registers.ip));
  log.Text(Format("EAX = %08" PRIX64 ", EBX = %08" PRIX64 ", ", registers.ax, registers.bx));
  log.Text(Format("ECX = %08" PRIX64 ", EDX = %08" PRIX64 "\r\n", registers.cx, registers.dx));
  log.Text(Format("ESI = %08" PRIX64 ", EDI = %08" PRIX64 ", ", registers.si, registers.di));
  log.Text(Format("EBP = %08" PRIX64 ", ESP = %08" PRIX64 "\r\n", registers.bp, registers.sp));
  log.Text(Format("DS = %04X, ES = %04X, FS = %04X, GS = %04X, SS = %04X\r\n\r\n\r\n", registers.ds,
                  registers.es, registers.fs, registers.gs, registers.ss));
}

void DumpTargetsOfPointersAt(LogWriter& log, uint64_t address) {
  for (int index = 0; index < kPointersFollowed; ++index) {
    uint64_t pointer = 0;
    uint8_t target[kPointerDumpSize];
    if (platform::ReadMemoryChecked(address + index * sizeof pointer, &pointer, sizeof pointer) &&
        pointer >= kLowestPointer && platform::ReadMemoryChecked(pointer, target, sizeof target)) {
      log.Dump(pointer, AddressLabel(pointer), 0, kPointerDumpSize);
    }
  }
}

void WriteDataDumps(LogWriter& log, const platform::Registers& registers) {
  const struct {
    const char* label;
    uint64_t value;
  } candidates[] = {
      {"EAX+0000H", registers.ax}, {"EBX+0000H", registers.bx}, {"ECX+0000H", registers.cx},
      {"EDX+0000H", registers.dx}, {"ESI+0000H", registers.si}, {"EDI+0000H", registers.di},
      {"EBP+0000H", registers.bp},
  };
  for (const auto& [label, value] : candidates) {
    if (value >= kLowestPointer) log.Dump(value, label, 0, kRegisterDumpSize);
  }
  for (const auto& [label, value] : candidates) {
    if (value >= kLowestPointer) DumpTargetsOfPointersAt(log, value);
  }
}

}  // namespace

const char* DescribeFault(FaultCode code) {
  for (const auto& entry : kFaultTexts) {
    if (entry.code == code) return entry.text;
  }
  return "無効例外";
}

bool WriteCrashLog(ZAMFileObject& file, const platform::Fault& fault) {
  LogWriter log(file);
  WriteHeader(log, fault);
  log.Text("コードダンプ；\r\n");
  log.Dump(fault.registers.ip, "EIP+0000H", -kCodeReach, kCodeReach);
  log.Text("スタックダンプ；\r\n");
  log.Dump(fault.registers.sp, "ESP+0000H", 0, kStackDumpSize);
  log.Text("データダンプ；\r\n");
  WriteDataDumps(log, fault.registers);
  return log.succeeded();
}

bool zamWriteMemoryDump(ZAMFileObject& file, uint64_t address, std::string_view label, int start,
                        int end) {
  LogWriter log(file);
  log.Dump(address, label, start, end);
  return log.succeeded();
}

void zamSetExceptionLogHook(ZAMExceptionLogHook hook) { log_hook = hook; }

ZAMExceptionLogHook zamGetExceptionLogHook() { return log_hook; }

}  // namespace pimora
