// The run loop, calls from the host, nested runs, and what becomes of a failure.
#include <algorithm>
#include <new>

#include "base/diagnostics/trace.h"
#include "platform/process/process.h"
#include "platform/text/unicode.h"
#include "script/object/messages.h"
#include "script/object/runtime/nesting.h"
#include "script/vm/calls/builtin_functions.h"
#include "script/vm/calls/modules.h"
#include "script/vm/context.h"
#include "script/vm/interpreter/fast/fast_loop.h"
#include "script/vm/interpreter/interpreter.h"
#include "script/vm/interpreter/locals.h"
#include "script/vm/messages.h"

namespace pimora {
namespace {

// The first value that a failed instruction throws; the second is its message.
constexpr int64_t kFailureExceptionCode = 0x8000'0000;

// Each nested run costs machine stack, whichever context it is on.
constexpr int kMaxNestedRuns = 400;
thread_local int nested_run_count = 0;

// A save cannot hold the instruction that a nested run has interrupted. So such a run may take
// this many more steps, in the hope of ending, before it obeys a pause.
constexpr int kStepsBeforeNestedPause = 100'000;

// The caller keeps its values; a Reference stays one, with its window.
ZAMError CopyArguments(RTMContext& context, const ValueList& arguments, ValueList& copies) {
  for (RTMObject* argument : arguments) {
    ValuePtr copy;
    if (const auto* reference = As<RTMReference>(argument)) {
      copy = context.NewReference(reference->Referent(), reference->Window());
    } else {
      copy = argument ? argument->Duplicate() : context.NewReference();
    }
    if (!copy) return NestingLevel::kTooDeep;
    copies.Push(std::move(copy));
  }
  return zamErrSuccess;
}

}  // namespace

// ---- The loop.

ZAMError RTMContext::Execute(RunState state) {
  SetState(state);
  return ExecuteInCurrentState();
}

ZAMError RTMContext::ExecuteInCurrentState() {
  Run run{.outer = run_, .frame_floor = FrameFloor()};
  return RunLoop(run);
}

ZAMError RTMContext::RunLoop(Run& run) {
  run_ = &run;
  const ZAMError error = run.outer ? RunNested(run) : RunOutermost(run);
  run_ = run.outer;
  if (!run.outer) control_.EndLoop();
  return error;
}

ZAMError RTMContext::RunOutermost(Run& run) {
  control_.WaitWhilePaused();
  while (!run.finished) {
    const RunState state = GetState();
    if (state == RunState::kRunning) [[likely]] {
      RETURN_IF_ERROR(Advance());
    } else if (state == RunState::kPaused) {
      control_.WaitWhilePaused();
    } else {
      break;
    }
  }
  if (abort_message_.empty()) return zamErrSuccess;
  return ComposeError(std::exchange(abort_message_, {}));
}

ZAMError RTMContext::RunNested(Run& run) {
  // If the interrupted loop is parked, this is the thread that paused it, and must not wait.
  const bool obeys_pause = GetState() != RunState::kPaused || !control_.WaitStopped(0);
  int steps_since_pause = 0;
  while (!run.finished && GetState() != RunState::kStopped) {
    RETURN_IF_ERROR(Advance());
    if (obeys_pause && GetState() == RunState::kPaused &&
        ++steps_since_pause > kStepsBeforeNestedPause) {
      control_.WaitWhilePaused();
      steps_since_pause = 0;
    }
  }
  return zamErrSuccess;
}

// Memory that runs out again while a failure is being raised leaves no way to raise it, nor, when
// the fast loop's slots could not all become objects, a stack that script code could go on with:
// the run ends with the message that nothing caught.
//
// PIMORA_PLAIN_INTERPRETER=1 leaves every instruction to the plain Interpreter, which is the
// reference that the fast loop must agree with: a result that changes with it points at the loop.
ZAMError RTMContext::Advance() {
  static const bool is_plain_only = platform::IsSwitchedOn("PIMORA_PLAIN_INTERPRETER");
  try {
    if (!image_ || GetState() != RunState::kRunning || is_plain_only) return ExecuteInstruction();
    if (!fast_loop_) fast_loop_ = std::make_unique<FastLoop>(*this);
    return fast_loop_->Run();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

// A flag of the run's own, so that a pause asked for at this moment is not overwritten.
void RTMContext::FinishRun() {
  if (run_) {
    run_->finished = true;
  } else {
    SetState(RunState::kStopped);
  }
}

ZAMError RTMContext::AbortRun(ZAMError error) {
  if (run_) abort_message_ = error.Text();
  SetState(RunState::kStopped);
  return error;
}

ZAMError RTMContext::ExecuteInstruction() {
  ZAMError error;
  try {
    error = Interpreter(*this).Step();
  } catch (const std::bad_alloc&) {
    error = kOutOfMemory;
  }
  return FinishInstruction(error);
}

ZAMError RTMContext::ExecuteMethodCall(uint32_t call_address, uint32_t argument_count,
                                       InternedName name, MethodCache& cache) {
  ZAMError error;
  try {
    error = Interpreter(*this, call_address).CallMethodByName(argument_count, name, cache);
  } catch (const std::bad_alloc&) {
    error = kOutOfMemory;
  }
  return FinishInstruction(error);
}

void RTMContext::HoldContainerWhileUsed(std::unique_ptr<ReadingHold> hold,
                                        const RTMObject& element) {
  const size_t height = GetStack().Elements().size();
  held_containers_.push_back(
      {.hold = std::move(hold), .element = &element, .position = height - 1});
}

// A container that another thread has let go of meanwhile ends here, on the reader's thread.
void RTMContext::ReleaseContainersUsed() {
  const ValueList& values = GetStack().Elements();
  std::erase_if(held_containers_, [&](HeldContainer& held) {
    if (held.position < values.size() && values[held.position] == held.element) return false;
    DisposeValue(held.hold->Release(), this);
    return true;
  });
}

ZAMError RTMContext::FinishInstruction(ZAMError error) {
  if (!held_containers_.empty()) [[unlikely]]
    ReleaseContainersUsed();
  if (error.Succeeded()) [[likely]] {
    const RTMStack& stack = GetStack();
    if (stack.FrameCount() <= RTMStack::kMaxFrames &&
        stack.Elements().size() <= RTMStack::kMaxValues) {
      return zamErrSuccess;
    }
    error = kStackOverflow;
  }
  return RaiseFailure(error);
}

// ---- Exceptions.

ZAMError RTMContext::RaiseFailure(ZAMError error) {
  if (!abort_message_.empty()) return zamErrSuccess;  // The loop is about to report that instead.
  if (error == kBadInstruction) return error;
  zamDebugTrace("vendral exception : %s\n", platform::ToUtf8(error.Text()).c_str());

  ValueList thrown;
  if (escaping_exception_ && error == kUnhandledException) {
    if (FindTryFrame(FrameFloor()) == 0) return error;
    thrown.SwapContents(*escaping_exception_);
  } else {
    thrown.Push(NewInteger(kFailureExceptionCode));
    thrown.Push(NewString(error.Text()));
  }
  escaping_exception_.reset();
  PendingArguments().SwapContents(thrown);
  thrown.Clear();
  return ThrowException().Succeeded() ? zamErrSuccess : error;
}

size_t RTMContext::FindTryFrame(size_t floor) {
  const RTMStack& stack = GetStack();
  for (size_t count = stack.FrameCount(); count > floor; --count) {
    if (stack.FrameAt(count - 1).flags & RTMNamespaceFrame::kCatches) return count;
  }
  return 0;
}

ZAMError RTMContext::ThrowException() {
  const size_t frame_count = FindTryFrame(FrameFloor());
  if (frame_count == 0) return kUnhandledException;

  RTMStack& stack = GetStack();
  CopyThrownLocals(*this, stack.FrameAt(frame_count - 1));
  while (stack.FrameCount() > frame_count) stack.PopNamespace(*this).Ignore();
  stack.ClearTemporaries(*this).Ignore();

  RTMNamespaceFrame& frame = stack.TopFrame();
  frame.flags &= ~(RTMNamespaceFrame::kCatches | RTMNamespaceFrame::kCallBoundary);
  program_counter_ = std::exchange(frame.catch_address, 0);
  return zamErrSuccess;
}

// ---- Calls from the host.

// Whatever Exit or a failure left on the stack would be taken for a return address.
ZAMError RTMContext::PrepareCall(uint32_t address, const ValueList& arguments) {
  ValueList copies;
  RETURN_IF_ERROR(CopyArguments(*this, arguments, copies));
  PendingArguments().SwapContents(copies);
  GetStack().RemoveAll();
  program_counter_ = address;
  return zamErrSuccess;
}

ZAMError RTMContext::CallFunction(uint32_t address, const ValueList& arguments) {
  if (!run_) {
    RETURN_IF_ERROR(PrepareCall(address, arguments));
    return Execute(RunState::kRunning);
  }

  ValuePtr result;
  const ZAMError error = CallNested(address, arguments, result);
  if (error.Succeeded()) {
    SetResult(std::move(result));
  } else if (FindTryFrame(0) == 0) {
    AbortRun(error).Ignore();
  }
  return error;
}

ZAMError RTMContext::CallNested(uint32_t address, const ValueList& arguments, ValuePtr& result) {
  result.reset();
  if (nested_run_count >= kMaxNestedRuns) return kStackOverflow;
  ValueList interrupted_arguments;
  RETURN_IF_ERROR(CopyArguments(*this, arguments, interrupted_arguments));
  PendingArguments().SwapContents(interrupted_arguments);
  const uint32_t interrupted_counter = program_counter_;

  // A frame of its own keeps the call away from the interrupted instruction's operands, and a
  // negative return address ends the run.
  RTMStack& stack = GetStack();
  stack.PushNamespace(InternedName());
  PushObject(NewInteger(-std::max<int64_t>(interrupted_counter, 1)));
  MarkCallBoundary();
  program_counter_ = address;

  Run run{.outer = run_, .frame_floor = stack.FrameCount()};
  const RunState idle_state = run.outer ? RunState::kStopped : SetState(RunState::kRunning);
  ++nested_run_count;
  const ZAMError error = RunLoop(run);
  --nested_run_count;
  if (!run.outer) SetState(idle_state);

  if (run.finished) result = PopObject();
  while (stack.FrameCount() >= run.frame_floor) stack.PopNamespace(*this).Ignore();
  program_counter_ = interrupted_counter;
  PendingArguments().SwapContents(interrupted_arguments);
  return error;
}

void RTMContext::SetResult(ValuePtr result) {
  ReleaseValue(std::exchange(result_, std::move(result)));
}

// ---- Calls from instructions and methods.

void RTMContext::MarkCallBoundary() {
  RTMStack& stack = GetStack();
  if (stack.FrameCount() > 0) stack.TopFrame().flags |= RTMNamespaceFrame::kCallBoundary;
}

ZAMError RTMContext::EnterFunction(uint32_t address) {
  PushObject(NewInteger(program_counter_));
  program_counter_ = address;
  MarkCallBoundary();
  return zamErrSuccess;
}

ZAMError RTMContext::CallFunctionByName(std::u16string_view name) {
  if (const std::optional<uint32_t> address = FindFunction(name)) return EnterFunction(*address);

  ZAMError error;
  if (const RTMBuiltinFunction* builtin = FindBuiltinFunction(name)) {
    error = builtin->Call(*this);
  } else if (ExecutableFunction* function = FindExecutableFunction(name)) {
    error = ZAMError::FromWord(function(this, &PendingArguments()));
  } else if (void* native = FindPluginFunction(*this, name)) {
    return CallExternalAPI(native);
  } else {
    return RTMValueContext::CallFunctionByName(name);
  }
  if (!repeat_call_) PendingArguments().Clear();  // Else they go back on the stack.
  return error;
}

}  // namespace pimora
