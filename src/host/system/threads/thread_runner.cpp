#include "host/system/threads/thread_runner.h"

#include "image/library.h"
#include "platform/process/debug_output.h"
#include "script/object/runtime/vendral_script.h"
#include "script/vm/image/execution_image.h"
#include "script/vm/opcodes.h"

namespace pimora {
namespace {

// A ThreadProcedure's first function is the body of the thread.
constexpr int32_t kHandlerFunctionIndex = 1;

thread_local const ThreadRunner* current_runner = nullptr;

// A copy, since the context reuses the text of its messages.
std::optional<std::u16string> FailureText(ZAMError result) {
  if (result.Succeeded()) return std::nullopt;
  return zamGetErrorMessage(result);
}

}  // namespace

std::u16string ThreadRunner::GetHandlerName() const {
  const Lock lock(mutex_);
  return handler_name_;
}

void ThreadRunner::SetHandlerName(std::u16string_view name) {
  const Lock lock(mutex_);
  handler_name_ = name;
}

void ThreadRunner::AttachContext(RTMContext& parent) {
  context_.BindAsChildOf(parent);
  parent.AttachThread(shared_from_this());
}

bool ThreadRunner::IsCurrentThread() const { return current_runner == this; }

bool ThreadRunner::IsRunning() const {
  const Lock lock(mutex_);
  return running_;
}

bool ThreadRunner::IsAtRest() const {
  const Lock lock(mutex_);
  return !running_ || (WantsPause() && !finishing_) || IsCurrentThread();
}

int32_t ThreadRunner::GetSuspendCount() const {
  const Lock lock(mutex_);
  return running_ ? suspend_count_ + (held_ ? 1 : 0) : 0;
}

// ---- Starting.

ZAMError ThreadRunner::Begin(RTMContext& caller, uint32_t address, const ValueList& arguments,
                             const RTMReferenceTarget& procedure) {
  // A start refused because the thread runs leaves its procedure too. The body goes on with the
  // object that it was started with, so its failure is that object's to handle, and a save must
  // hold the procedure whose frames are on the stack; the thread also reads the procedure, without
  // this side's knowledge, when its body fails.
  if (!Claim()) return zamErrGeneral;
  if (GetParentContext() != &caller) AttachContext(caller);
  procedure_.SetTarget(procedure.object, &caller, procedure.window);
  context_.SetResult(nullptr);
  if (const ZAMError error = context_.PrepareCall(address, arguments); error.Failed()) {
    Finish();
    return error;
  }
  return Launch(BindParameters());
}

void ThreadRunner::MarkRestored() {
  const Lock lock(mutex_);
  restored_ = true;
}

void ThreadRunner::OnEndLoadContext(RTMContext& /*context*/) {
  LetGo();
  Lock lock(mutex_);
  const bool restored = restored_;
  lock.unlock();
  if (restored && Claim()) Launch(std::nullopt).Ignore();
}

bool ThreadRunner::Claim() {
  Lock lock(mutex_);
  if (running_) return false;
  running_ = true;
  stop_requested_ = false;
  restored_ = false;
  ended_.Reset();
  context_.ResetInterrupt();
  const std::shared_ptr<platform::Thread> previous = std::move(thread_);
  lock.unlock();

  if (previous) previous->ended().Wait();
  return true;
}

// A variable is passed as a Reference, and a function's first instruction copies from that. It is
// run here, because the starter goes on to change its variables.
ThreadRunner::Failure ThreadRunner::BindParameters() {
  const std::span<const uint8_t> code = context_.GetImage()->GetCode();
  const uint32_t address = context_.GetProgramCounter();
  if (address >= code.size() || code[address] != static_cast<uint8_t>(opEnter)) return std::nullopt;
  return FailureText(context_.ExecuteInstruction());
}

ZAMError ThreadRunner::Launch(Failure failure) {
  SetThreadSafeMode(true);
  Lock lock(mutex_);
  thread_ = platform::Thread::Start([self = shared_from_this(), failure]() mutable {
    self->Run(std::move(failure));
    self.reset();  // Before the thread counts as ended, so that its joiner is the last owner.
    return 0U;
  });
  if (thread_) return zamErrSuccess;
  lock.unlock();
  Finish();
  return zamErrGeneral;
}

// A reader may still be at work on the stack of a thread that was stopped while it was paused.
void ThreadRunner::Finish() {
  Lock lock(mutex_);
  changed_.wait(lock, [this] { return kept_ == 0; });
  finishing_ = true;
  lock.unlock();
  context_.Terminate(false);
  lock.lock();
  finishing_ = false;
  suspend_count_ = 0;
  running_ = false;
  ended_.Set();
  changed_.notify_all();
}

// ---- On the thread.

void ThreadRunner::Run(Failure failure) {
  oxnInitializeTask();
  current_runner = this;
  SetCurrentScriptThread(owner_);

  if (!failure) failure = FailureText(RunLoop());
  if (failure) {
    CallHandler(*failure);
    platform::WriteDebugOutput(u"スレッドで例外が発生しました；\n" + *failure + u"\n\n");
  }
  Finish();
  oxnCloseTask();
}

// The loop starts in whatever state has been asked for so far.
ZAMError ThreadRunner::RunLoop() {
  {
    const Lock lock(mutex_);
    if (stop_requested_) return zamErrSuccess;
    context_.SetState(WantsPause() ? RunState::kPaused : RunState::kRunning);
    changed_.notify_all();
  }
  return context_.ExecuteInCurrentState();
}

void ThreadRunner::CallHandler(std::u16string_view message) {
  std::optional<uint32_t> address;
  ValueList arguments;
  RTMFunctionEntry entry;
  if (FinalValue(&procedure_) &&
      procedure_.GetFunctionEntry(context_, entry, kHandlerFunctionIndex).Succeeded() &&
      entry.kind == FunctionKind::kScript) {
    address = static_cast<uint32_t>(entry.target);
    arguments.Push(context_.NewReference(entry.object, entry.window));
  } else if (const std::u16string name = GetHandlerName(); !name.empty()) {
    address = context_.FindFunction(name);
  }
  arguments.Push(context_.NewString(message));
  if (!address || context_.PrepareCall(*address, arguments).Failed()) return;
  arguments.Clear();  // A save during the handler must find every Reference in the context.
  RunLoop().Ignore();
}

// ---- Stopping and pausing.

ZAMError ThreadRunner::WaitForExit(uint32_t milliseconds) {
  Lock lock(mutex_);
  if (running_) {
    stop_requested_ = true;
    context_.SetState(RunState::kStopped);
    context_.SetInterrupt();
  }
  if (IsCurrentThread()) return zamErrPending;
  lock.unlock();
  if (!ended_.Wait(milliseconds)) return zamErrTimeout;

  lock.lock();
  const std::shared_ptr<platform::Thread> thread = running_ ? nullptr : thread_;
  lock.unlock();
  if (thread) thread->ended().Wait();
  return zamErrSuccess;
}

bool ThreadRunner::KeepAtRest() {
  const Lock lock(mutex_);
  if (running_ && (finishing_ || context_.GetState() != RunState::kPaused)) return false;
  ++kept_;
  return true;
}

void ThreadRunner::EndKeeping() {
  const Lock lock(mutex_);
  if (kept_ > 0 && --kept_ == 0) changed_.notify_all();
}

ZAMError ThreadRunner::Suspend(uint32_t milliseconds) {
  Lock lock(mutex_);
  if (!running_) return zamErrSuccess;
  ++suspend_count_;
  return Pause(lock, milliseconds);
}

ZAMError ThreadRunner::WaitSuspended(uint32_t milliseconds) {
  Lock lock(mutex_);
  if (!running_) return zamErrSuccess;
  return Pause(lock, milliseconds);
}

ZAMError ThreadRunner::Resume() {
  const Lock lock(mutex_);
  if (suspend_count_ == 0 || --suspend_count_ > 0) return zamErrSuccess;
  ContinueUnlessWanted();
  return IsCurrentThread() ? zamErrPending : zamErrSuccess;
}

void ThreadRunner::Hold() {
  Lock lock(mutex_);
  held_ = true;
  if (running_) Pause(lock, platform::kInfinite).Ignore();
}

void ThreadRunner::LetGo() {
  const Lock lock(mutex_);
  held_ = false;
  ContinueUnlessWanted();
}

// While the thread is outside its loop the state is kStopped, and it then either starts a loop,
// paused, or ends. A paused loop may still end with its current instruction.
ZAMError ThreadRunner::Pause(Lock& lock, uint32_t milliseconds) {
  context_.ChangeState(RunState::kRunning, RunState::kPaused);
  if (IsCurrentThread()) return zamErrPending;
  context_.SetInterrupt();

  const platform::Deadline deadline(milliseconds);
  const auto is_paused = [this] { return context_.GetState() == RunState::kPaused; };
  while (running_ && WantsPause()) {
    if (is_paused()) {
      lock.unlock();
      RETURN_IF_ERROR(context_.WaitStopped(deadline.Remaining()));
      lock.lock();
      if (is_paused()) break;
    } else if (deadline.Expired()) {
      return zamErrTimeout;
    } else {
      changed_.wait_for(lock, std::chrono::milliseconds(deadline.Remaining()));
    }
  }
  if (!stop_requested_) context_.ResetInterrupt();
  return zamErrSuccess;
}

void ThreadRunner::ContinueUnlessWanted() {
  if (WantsPause() || stop_requested_) return;
  context_.ResetInterrupt();
  context_.ChangeState(RunState::kPaused, RunState::kRunning);
}

}  // namespace pimora
