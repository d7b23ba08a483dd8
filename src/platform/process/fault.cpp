#include "platform/process/fault.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/memory/pages.h"
#include "platform/threads/thread.h"

namespace pimora::platform {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr size_t kHandlerStackSize = size_t{1} << 20;
constexpr uint64_t kStackOverflowReach = uint64_t{64} << 10;
constexpr greg_t kTrapFlag = 0x100;
constexpr uint8_t kBreakpointInstruction = 0xCC;

struct sigaction previous_actions[NSIG];
std::atomic<FaultFilter> fault_filter = nullptr;
thread_local sigjmp_buf* innermost_guard = nullptr;

// The stack that this thread's handler runs on, unless a sanitizer has already supplied one.
class HandlerStack {
 public:
  HandlerStack() {
    stack_t stack{};
    if (sigaltstack(nullptr, &stack) != 0 || !(stack.ss_flags & SS_DISABLE)) return;
    pages_ = AllocatePages(kHandlerStackSize);
    stack = {.ss_sp = pages_, .ss_flags = 0, .ss_size = kHandlerStackSize};
    if (pages_) sigaltstack(&stack, nullptr);
  }

  ~HandlerStack() {
    const stack_t none{.ss_sp = nullptr, .ss_flags = SS_DISABLE, .ss_size = 0};
    if (pages_ && sigaltstack(&none, nullptr) == 0) FreePages(pages_, kHandlerStackSize);
  }

 private:
  void* pages_ = nullptr;
};

// Talks through semaphores only, which a signal handler may use whatever locks its thread holds.
class ReportThread {
 public:
  void Start() {
    if (process_ == getpid()) return;  // Threads do not survive a fork.
    sem_init(&idle_, 0, 1);
    sem_init(&requested_, 0, 0);
    sem_init(&finished_, 0, 0);
    if (pthread_create(&thread_, nullptr, &Main, this) != 0) return;
    pthread_detach(thread_);
    process_ = getpid();
  }

  bool Run(void (*work)(void*), void* argument) {
    if (process_ != getpid() || pthread_equal(thread_, pthread_self())) return false;
    Await(idle_);
    work_ = work;
    argument_ = argument;
    sem_post(&requested_);
    Await(finished_);
    sem_post(&idle_);
    return true;
  }

 private:
  static void Await(sem_t& semaphore) {
    while (sem_wait(&semaphore) != 0 && errno == EINTR) {
    }
  }

  static void* Main(void* argument) {
    auto& self = *static_cast<ReportThread*>(argument);
    PrepareThreadForFaults();
    for (;;) {
      Await(self.requested_);
      self.work_(self.argument_);
      sem_post(&self.finished_);
    }
  }

  std::atomic<pid_t> process_ = 0;
  pthread_t thread_{};
  sem_t idle_{};
  sem_t requested_{};
  sem_t finished_{};
  void (*work_)(void*) = nullptr;
  void* argument_ = nullptr;
};

constinit ReportThread report_thread;

// Sleeps until armed, then until the watch is renewed or disarmed; a watch that runs out ends the
// process. Its state is atomic and its wake-up a semaphore, so a signal handler may drive it.
class ReportWatchdog {
 public:
  void Start() {
    if (process_ == getpid()) return;
    sem_init(&changed_, 0, 0);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &Main, this) != 0) return;
    pthread_detach(thread);
    process_ = getpid();
  }

  void Arm(uint32_t milliseconds, int exit_code) {
    if (process_ != getpid()) return;
    milliseconds_ = milliseconds;
    exit_code_ = exit_code;
    ++generation_;
    armed_ = true;
    sem_post(&changed_);
  }

  void Disarm() {
    if (process_ != getpid()) return;
    armed_ = false;
    ++generation_;
    sem_post(&changed_);
  }

 private:
  static void* Main(void* argument) {
    auto& self = *static_cast<ReportWatchdog*>(argument);
    for (;;) self.Watch();
  }

  void Watch() {
    if (!armed_) {
      while (sem_wait(&changed_) != 0 && errno == EINTR) {
      }
      return;
    }
    const uint64_t generation = generation_;
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const uint64_t nanoseconds = until.tv_nsec + uint64_t{milliseconds_} * 1'000'000;
    until.tv_sec += static_cast<time_t>(nanoseconds / 1'000'000'000);
    until.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    while (sem_clockwait(&changed_, CLOCK_MONOTONIC, &until) != 0) {
      if (errno == EINTR) continue;
      if (armed_ && generation_ == generation) _exit(exit_code_);
      return;
    }
  }

  std::atomic<pid_t> process_ = 0;
  sem_t changed_{};
  std::atomic<bool> armed_ = false;
  std::atomic<uint64_t> generation_ = 0;
  std::atomic<uint32_t> milliseconds_ = 0;
  std::atomic<int> exit_code_ = 0;
};

constinit ReportWatchdog report_watchdog;

Registers ReadRegisters(const ucontext_t& context) {
  const auto get = [&](int index) {
    return static_cast<uint64_t>(context.uc_mcontext.gregs[index]);
  };
  const uint64_t selectors = get(REG_CSGSFS);
  return {.ip = get(REG_RIP),
          .sp = get(REG_RSP),
          .bp = get(REG_RBP),
          .ax = get(REG_RAX),
          .bx = get(REG_RBX),
          .cx = get(REG_RCX),
          .dx = get(REG_RDX),
          .si = get(REG_RSI),
          .di = get(REG_RDI),
          .cs = static_cast<uint16_t>(selectors),
          .ds = 0,  // Unused in 64-bit code, like ES.
          .es = 0,
          .fs = static_cast<uint16_t>(selectors >> 32),
          .gs = static_cast<uint16_t>(selectors >> 16),
          .ss = static_cast<uint16_t>(selectors >> 48)};
}

FaultCode ClassifyArithmetic(int reason) {
  switch (reason) {
    case FPE_INTDIV:
      return FaultCode::kIntegerDivideByZero;
    case FPE_INTOVF:
      return FaultCode::kIntegerOverflow;
    case FPE_FLTDIV:
      return FaultCode::kFloatDivideByZero;
    case FPE_FLTOVF:
      return FaultCode::kFloatOverflow;
    case FPE_FLTUND:
      return FaultCode::kFloatUnderflow;
    case FPE_FLTRES:
      return FaultCode::kFloatInexact;
    case FPE_FLTSUB:
      return FaultCode::kArrayBounds;
    default:
      return FaultCode::kFloatInvalid;
  }
}

FaultCode Classify(const siginfo_t& info, const Registers& registers) {
  switch (info.si_signo) {
    case SIGBUS:
      return info.si_code == BUS_ADRALN ? FaultCode::kMisalignment : FaultCode::kInPageError;
    case SIGFPE:
      return ClassifyArithmetic(info.si_code);
    case SIGILL:
      return info.si_code == ILL_PRVOPC ? FaultCode::kPrivilegedInstruction
                                        : FaultCode::kIllegalInstruction;
    case SIGTRAP:
      return info.si_code == TRAP_TRACE ? FaultCode::kSingleStep : FaultCode::kBreakpoint;
    default: {
      const auto address = reinterpret_cast<uint64_t>(info.si_addr);
      const uint64_t distance = std::max(address, registers.sp) - std::min(address, registers.sp);
      return distance < kStackOverflowReach ? FaultCode::kStackOverflow
                                            : FaultCode::kAccessViolation;
    }
  }
}

FaultAction AskFilter(FaultFilter filter, const siginfo_t& info, ucontext_t& context) {
  const Registers registers = ReadRegisters(context);
  Fault fault{Classify(info, registers), CurrentThreadId(), registers};
  // The processor has already stepped over a breakpoint, so resuming needs no adjustment.
  uint8_t instruction = 0;
  if (fault.code == FaultCode::kBreakpoint &&
      ReadMemoryChecked(registers.ip - 1, &instruction, 1) &&
      instruction == kBreakpointInstruction) {
    --fault.registers.ip;
  }
  if (fault.code == FaultCode::kSingleStep) context.uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
  return filter(fault);
}

void OnSignal(int signal_number, siginfo_t* info, void* raw_context) {
  auto& context = *static_cast<ucontext_t*>(raw_context);
  const bool from_processor = info->si_code > 0;
  if (from_processor && innermost_guard) {
    // A handler starts with default rounding, and jumping out of it restores nothing.
    if (context.uc_mcontext.fpregs) _mm_setcsr(context.uc_mcontext.fpregs->mxcsr);
    siglongjmp(*innermost_guard, 1);
  }

  const int saved_errno = errno;
  const FaultFilter filter = fault_filter;
  if (!from_processor || !filter || AskFilter(filter, *info, context) == FaultAction::kPassOn) {
    // A fault recurs on return and meets the previous handler; anything else must be raised again.
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    if (!from_processor || signal_number == SIGTRAP) raise(signal_number);
  }
  errno = saved_errno;
}

void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = &OnSignal;
    // With SA_NODEFER the signal mask never changes, so a guard need not save it.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (const int number : kFaultSignals) sigaction(number, &action, &previous_actions[number]);
  });
}

}  // namespace

void PrepareThreadForFaults() { thread_local const HandlerStack stack; }

void SetFaultFilter(FaultFilter filter) {
  static std::mutex mutex;
  const std::scoped_lock lock(mutex);
  if (filter) {
    report_thread.Start();
    report_watchdog.Start();
    PrepareThreadForFaults();
    InstallHandlers();
  }
  fault_filter = filter;
}

bool RunOnReportThread(void (*work)(void*), void* argument) {
  return report_thread.Run(work, argument);
}

void ArmReportWatchdog(uint32_t milliseconds, int exit_code) {
  report_watchdog.Arm(milliseconds, exit_code);
}

void DisarmReportWatchdog() { report_watchdog.Disarm(); }

bool ReadMemoryChecked(uint64_t address, void* buffer, size_t size) {
  // The kernel does the reading, and answers a bad address with an error instead of a signal. The
  // call is made directly so that no sanitizer inspects the range first.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  size_t copied = 0;
  while (copied < size) {
    const size_t piece = std::min(size - copied, kPageSize);
    const auto expected = static_cast<ssize_t>(piece);
    if (syscall(SYS_write, ends[1], address + copied, piece) != expected) break;
    if (read(ends[0], static_cast<char*>(buffer) + copied, piece) != expected) break;
    copied += piece;
  }
  close(ends[0]);
  close(ends[1]);
  return copied == size;
}

bool GuardedCall(void (*function)(void*), void* argument) {
  InstallHandlers();
  PrepareThreadForFaults();

  sigjmp_buf guard;
  sigjmp_buf* const outer = innermost_guard;
  volatile bool completed = false;
  if (sigsetjmp(guard, 0) == 0) {
    innermost_guard = &guard;
    try {
      function(argument);
      completed = true;
    } catch (...) {
      completed = false;
    }
  }
  innermost_guard = outer;
  return completed;
}

}  // namespace pimora::platform
