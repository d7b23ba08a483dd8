// The text that a user sends in after a crash: registers, and the memory they lead to. It is CP932
// with CR LF line ends, and keeps the familiar 32-bit register names for the 64-bit values.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/io/file_object.h"
#include "platform/process/fault.h"

namespace pimora {

// The kind of fault, in UTF-8.
const char* DescribeFault(platform::FaultCode code);

// Everything but the hook's part. False when a write failed. Allocates nothing once
// PrepareCrashLog() has run, which the first call does otherwise.
bool WriteCrashLog(ZAMFileObject& file, const platform::Fault& fault);
void PrepareCrashLog();

// Hex dump of [address + start, address + end), 16 bytes a line, with `label` naming the line at
// offset 0. Memory that cannot be read shows as "??". False when a write failed.
bool zamWriteMemoryDump(ZAMFileObject& file, uint64_t address, std::string_view label, int start,
                        int end);

// Appends the application's own state to a crash log. It runs on the faulting thread, so it must
// not wait for other threads; a fault in it is survived.
using ZAMExceptionLogHook = void (*)(ZAMFileObject& log);

void zamSetExceptionLogHook(ZAMExceptionLogHook hook);
ZAMExceptionLogHook zamGetExceptionLogHook();

}  // namespace pimora
