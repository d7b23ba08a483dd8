// Hardware faults: bad addresses, divisions by zero, illegal instructions and the like.
//
// A fault inside GuardedCall() abandons that call. Any other goes to the process's fault filter,
// and without a filter it ends the process in the system's usual way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pimora::platform {

// The numbers appear in crash logs.
enum class FaultCode : uint32_t {
  kGuardPage = 0x80000001,
  kMisalignment = 0x80000002,
  kBreakpoint = 0x80000003,
  kSingleStep = 0x80000004,
  kAccessViolation = 0xC0000005,
  kInPageError = 0xC0000006,
  kIllegalInstruction = 0xC000001D,
  kInvalidDisposition = 0xC0000026,
  kArrayBounds = 0xC000008C,
  kFloatDenormal = 0xC000008D,
  kFloatDivideByZero = 0xC000008E,
  kFloatInexact = 0xC000008F,
  kFloatInvalid = 0xC0000090,
  kFloatOverflow = 0xC0000091,
  kFloatStackCheck = 0xC0000092,
  kFloatUnderflow = 0xC0000093,
  kIntegerDivideByZero = 0xC0000094,
  kIntegerOverflow = 0xC0000095,
  kPrivilegedInstruction = 0xC0000096,
  kStackOverflow = 0xC00000FD,
};

struct Registers {
  uint64_t ip, sp, bp, ax, bx, cx, dx, si, di;
  uint16_t cs, ds, es, fs, gs, ss;
};

struct Fault {
  FaultCode code;
  uint32_t thread_id;
  Registers registers;  // For a breakpoint, `ip` is the breakpoint's own address.
};

enum class FaultAction {
  kResume,  // Run the instruction again; go on after a breakpoint or a single step.
  kPassOn,  // Leave it to the system, which ends the process.
};

// Runs on the faulting thread, in a signal handler on a stack of its own. It should leave
// real work to RunOnReportThread().
using FaultFilter = FaultAction (*)(const Fault& fault);

// Null removes the filter. Also prepares the calling thread.
void SetFaultFilter(FaultFilter filter);

// Lets the calling thread survive into the handler when its stack overflows. Threads started with
// Thread::Start() and callers of GuardedCall() need not ask.
void PrepareThreadForFaults();

// For a filter: runs `work` on a healthy thread that SetFaultFilter() keeps ready, and waits for
// it. Reports run one at a time. False when that thread is missing or is the caller.
bool RunOnReportThread(void (*work)(void*), void* argument);

// For a filter whose report must end even when the threads it needs are stuck: once armed, the
// process ends with `exit_code` unless the watch is armed again or disarmed within `milliseconds`.
// A thread that SetFaultFilter() keeps ready keeps the time; neither call takes a lock.
void ArmReportWatchdog(uint32_t milliseconds, int exit_code);
void DisarmReportWatchdog();

// Copies memory that may not be there. False when any of it cannot be read.
bool ReadMemoryChecked(uint64_t address, void* buffer, size_t size);

// Calls foreign code; false when it faulted or threw. After a fault no destructor between here and
// the faulting instruction has run, so keep locks and owners outside. Guards nest.
bool GuardedCall(void (*function)(void*), void* argument);

template <typename Function>
bool GuardedCall(Function function) {
  return GuardedCall([](void* argument) { (*static_cast<Function*>(argument))(); }, &function);
}

}  // namespace pimora::platform
