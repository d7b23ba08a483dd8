// The last resort for a fault that nothing guards. It is retried a few times in case it was
// transient; then the user may save a log of registers and memory, carry on, or end the process.
// With nobody to ask, the log goes to the debug output and the process exits with 255.
#pragma once

#include "base/diagnostics/crash_log.h"
#include "platform/process/fault.h"

namespace pimora {

// Makes zamUnhandledExceptionFilter() the process's fault filter. May be called again.
void InstallCrashHandler();

platform::FaultAction zamUnhandledExceptionFilter(const platform::Fault& fault);

}  // namespace pimora
