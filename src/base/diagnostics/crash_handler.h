// The last resort for a fault that nothing guards. It is retried a few times in case it was
// transient; then the user may save a log of registers and memory, carry on, or end the process.
// With nobody to ask, the log goes to the debug output and the process exits with 255.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/io/file_object.h"
#include "platform/fault.h"

namespace pimora {

// Makes zamUnhandledExceptionFilter() the process's fault filter. May be called again.
void InstallCrashHandler();

platform::FaultAction zamUnhandledExceptionFilter(const platform::Fault& fault);

// Appends the application's own state to a crash log, as CP932 text. It runs on the report thread
// while the faulting thread is stopped, so it must not wait for locks; a fault in it is survived.
using ZAMExceptionLogHook = void (*)(ZAMFileObject& log);

void zamSetExceptionLogHook(ZAMExceptionLogHook hook);
ZAMExceptionLogHook zamGetExceptionLogHook();

// Hex dump of [address + start, address + end), 16 bytes a line. `label` names the line at offset 0.
// Memory that cannot be read shows as "??".
void zamWriteMemoryDump(ZAMFileObject& file, uint64_t address, std::string_view label, int start,
                        int end);

}  // namespace pimora
