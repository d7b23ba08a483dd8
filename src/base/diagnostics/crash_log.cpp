/*
 * Writes a crash log in a fixed order: header and registers, code around the instruction pointer,
 * stack, then memory reached through the other registers. The texts are converted once into a
 * static object, whose first use allocates, so PrepareCrashLog belongs before any fault. LogWriter
 * formats in stack buffers and passes each piece to the file. A failed write does not stop the
 * later sections; it only makes the result false.
 */
#include "base/diagnostics/crash_log.h"

#include <algorithm>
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
// Smaller values are taken for plain numbers: a register holding 5 gets no dump, and a null word
// in memory is not followed.
constexpr uint64_t kLowestPointer = 0x10000;

// PreparedTexts relies on the indexes of this table: entry i here is fault_texts_[i] there.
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

constexpr const char* kUnknownFault = "無効例外";

// Atomic because a faulting thread may read it while another sets it. Null means no hook.
std::atomic<ZAMExceptionLogHook> log_hook = nullptr;

// The log's own texts, by their place in kHeadings.
enum Heading : size_t {
  kThreadHeading,
  kCodeHeading,
  kKindHeading,
  kRegisterHeading,
  kCodeDumpHeading,
  kStackDumpHeading,
  kDataDumpHeading,
  kHeadingCount,
};

// Must keep the order of the enum. The first two are formats that take one 32-bit argument; the
// others are written as plain bytes.
constexpr const char* kHeadings[kHeadingCount] = {
    "例外エラーがスレッド %08XH で発生しました。\r\n",
    "例外エラーコード：%08XH\r\n",
    "例外エラーの種類：",
    "レジスタダンプ；\r\n",
    "コードダンプ；\r\n",
    "スタックダンプ；\r\n",
    "データダンプ；\r\n",
};

std::string ToCp932(std::string_view utf8) {
  return platform::EncodeCp932(platform::FromUtf8(utf8));
}

// Everything of the log that is not ASCII, in CP932, made before any fault: converting allocates,
// and a fault may come while the allocator's lock is held. A CP932 trail byte is never '%', so the
// headings stay printf formats.
class PreparedTexts {
 public:
  PreparedTexts() {
    for (size_t index = 0; index < kHeadingCount; ++index)
      headings_[index] = ToCp932(kHeadings[index]);
    for (size_t index = 0; index < std::size(kFaultTexts); ++index) {
      fault_texts_[index] = ToCp932(kFaultTexts[index].text);
    }
    unknown_fault_ = ToCp932(kUnknownFault);
    module_ = ToCp932("モジュール：" + platform::ToUtf8(platform::ExecutablePath()) + "\r\n");
  }

  const char* Heading(Heading heading) const { return headings_[heading].c_str(); }
  std::string_view Module() const { return module_; }

  std::string_view FaultText(FaultCode code) const {
    for (size_t index = 0; index < std::size(kFaultTexts); ++index) {
      if (kFaultTexts[index].code == code) return fault_texts_[index];
    }
    return unknown_fault_;
  }

 private:
  std::string headings_[kHeadingCount];
  std::string fault_texts_[std::size(kFaultTexts)];
  std::string unknown_fault_;
  std::string module_;
};

const PreparedTexts& Texts() {
  static const PreparedTexts texts;
  return texts;
}

// Remembers a failed write, so that the log's sections need not. Works in buffers of its own and
// allocates nothing.
class LogWriter {
 public:
  explicit LogWriter(ZAMFileObject& file) : file_(file) {}

  bool succeeded() const { return succeeded_; }

  void Bytes(std::string_view bytes) {
    // The flag never returns to true, and later pieces are still tried, so one lost piece does not
    // cost the rest.
    if (!file_.WriteExactly(bytes.data(), bytes.size())) succeeded_ = false;
  }

  [[gnu::format(printf, 2, 3)]] void Format(const char* format, ...) {
    char text[kLineSize];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length that the whole text would have, so a 300-byte result is written
    // as its first 255 bytes. Zero or an error writes nothing.
    if (length > 0) Bytes({text, std::min(static_cast<size_t>(length), sizeof text - 1)});
  }

  void Dump(uint64_t address, std::string_view label, int start, int end) {
    // A negative offset wraps to the right address: 0x401000 with -256 starts at 0x400F00. The
    // label appears only if the steps of 16 from start hit 0, so -256 shows it, while -8 goes on
    // to 8 and does not.
    for (int64_t offset = start; offset < end; offset += kBytesPerLine) {
      DumpLine(address + static_cast<uint64_t>(offset), offset == 0 ? label : std::string_view());
    }
    Bytes("\r\n\r\n");
  }

 private:
  static constexpr size_t kLineSize = 256;
  static constexpr int kLongestLabel = 64;  // Leaves room for the rest of a dump line.

  // Without a label, the line is named by its address.
  void DumpLine(uint64_t address, std::string_view label) {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    constexpr std::string_view kGap = "    ";
    constexpr std::string_view kLineEnd = " \r\n";
    uint8_t bytes[kBytesPerLine] = {};
    const bool readable = platform::ReadMemoryChecked(address, bytes, sizeof bytes);

    char line[kLineSize];
    const int label_length =
        label.data()
            ? std::snprintf(line, sizeof line, "%9.*s : ",
                            static_cast<int>(std::min<size_t>(label.size(), kLongestLabel)),
                            label.data())
            : std::snprintf(line, sizeof line, "%08" PRIX64 "H : ", address);
    // The clamp also turns a negative snprintf result into 0. From at most 67 characters here, 48
    // of hex, 4 of gap, 16 of text and 3 of line end make 138, so the unchecked writes below stay
    // inside the 256 of the buffer.
    auto length = static_cast<size_t>(std::clamp(label_length, 0, kLongestLabel + 3));
    for (const uint8_t byte : bytes) {
      line[length++] = readable ? kHexDigits[byte >> 4] : '?';
      line[length++] = readable ? kHexDigits[byte & 0xF] : '?';
      line[length++] = ' ';
    }
    length += kGap.copy(line + length, kGap.size());
    // Control bytes become dots so that a CR or LF in memory cannot break the line; bytes from
    // 0x20 up go out unchanged.
    for (const uint8_t byte : bytes) line[length++] = byte < ' ' ? '.' : static_cast<char>(byte);
    length += kLineEnd.copy(line + length, kLineEnd.size());
    Bytes({line, length});
  }

  ZAMFileObject& file_;
  bool succeeded_ = true;
};

// "%08XH", in a buffer of the caller's.
std::string_view AddressLabel(uint64_t address, char (&text)[32]) {
  // The view points into the caller's buffer, which must outlive it. 0x1234 gives 00001234H, and
  // the largest value takes 16 digits and the H.
  const int length = std::snprintf(text, sizeof text, "%08" PRIX64 "H", address);
  return {text, static_cast<size_t>(std::max(length, 0))};
}

void WriteHeader(LogWriter& log, const platform::Fault& fault) {
  const PreparedTexts& texts = Texts();
  const platform::Registers& registers = fault.registers;
  // Written as bytes, not as a format, since a path may contain '%' or be longer than the line
  // buffer.
  log.Bytes(texts.Module());
  log.Format(texts.Heading(kThreadHeading), fault.thread_id);
  log.Format(texts.Heading(kCodeHeading), static_cast<uint32_t>(fault.code));
  log.Bytes(texts.Heading(kKindHeading));
  log.Bytes(texts.FaultText(fault.code));
  log.Bytes("\r\n\r\n\r\n");
  log.Bytes(texts.Heading(kRegisterHeading));
  log.Format("CS:EIP  = %04X:%08" PRIX64 "\r\n", registers.cs, registers.ip);
  log.Format("EAX = %08" PRIX64 ", EBX = %08" PRIX64 ", ", registers.ax, registers.bx);
  log.Format("ECX = %08" PRIX64 ", EDX = %08" PRIX64 "\r\n", registers.cx, registers.dx);
  log.Format("ESI = %08" PRIX64 ", EDI = %08" PRIX64 ", ", registers.si, registers.di);
  log.Format("EBP = %08" PRIX64 ", ESP = %08" PRIX64 "\r\n", registers.bp, registers.sp);
  log.Format("DS = %04X, ES = %04X, FS = %04X, GS = %04X, SS = %04X\r\n\r\n\r\n", registers.ds,
             registers.es, registers.fs, registers.gs, registers.ss);
}

void DumpTargetsOfPointersAt(LogWriter& log, uint64_t address) {
  for (int index = 0; index < kPointersFollowed; ++index) {
    uint64_t pointer = 0;
    uint8_t target[kPointerDumpSize];
    // Looks at eight words, the first 64 bytes at the address. The target buffer is only a probe:
    // a pointer whose 128 bytes cannot be read is skipped instead of filling the log with question
    // marks.
    if (platform::ReadMemoryChecked(address + index * sizeof pointer, &pointer, sizeof pointer) &&
        pointer >= kLowestPointer && platform::ReadMemoryChecked(pointer, target, sizeof target)) {
      char label[32];
      log.Dump(pointer, AddressLabel(pointer, label), 0, kPointerDumpSize);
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
  // A second pass, so that the memory of every register comes before what it points to. Equal
  // values are not merged: if EAX and ECX hold the same address, it is dumped twice.
  for (const auto& [label, value] : candidates) {
    if (value >= kLowestPointer) DumpTargetsOfPointersAt(log, value);
  }
}

}  // namespace

// Returns static text, so it needs neither allocation nor PrepareCrashLog.
const char* DescribeFault(FaultCode code) {
  for (const auto& entry : kFaultTexts) {
    if (entry.code == code) return entry.text;
  }
  return kUnknownFault;
}

bool WriteCrashLog(ZAMFileObject& file, const platform::Fault& fault) {
  LogWriter log(file);
  WriteHeader(log, fault);
  log.Bytes(Texts().Heading(kCodeDumpHeading));
  // Gives 32 lines, with the label on the seventeenth, where the instruction pointer stands.
  log.Dump(fault.registers.ip, "EIP+0000H", -kCodeReach, kCodeReach);
  log.Bytes(Texts().Heading(kStackDumpHeading));
  log.Dump(fault.registers.sp, "ESP+0000H", 0, kStackDumpSize);
  log.Bytes(Texts().Heading(kDataDumpHeading));
  WriteDataDumps(log, fault.registers);
  return log.succeeded();
}

bool zamWriteMemoryDump(ZAMFileObject& file, uint64_t address, std::string_view label, int start,
                        int end) {
  LogWriter log(file);
  log.Dump(address, label, start, end);
  return log.succeeded();
}

void PrepareCrashLog() { Texts(); }

void zamSetExceptionLogHook(ZAMExceptionLogHook hook) { log_hook = hook; }

ZAMExceptionLogHook zamGetExceptionLogHook() { return log_hook; }

}  // namespace pimora
