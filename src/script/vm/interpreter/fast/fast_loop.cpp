#include "script/vm/interpreter/fast/fast_loop.h"

#include <new>

#include "script/object/messages.h"
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/interpreter/fast/operands.h"

namespace pimora {
namespace {

// Sets the floor of the native stack for one run of the steps, and puts back that of the run that
// this one is nested in.
class NativeStackBound {
 public:
  NativeStackBound(uintptr_t& floor, uintptr_t own) : floor_(floor), outer_(floor) { floor = own; }
  NativeStackBound(const NativeStackBound&) = delete;
  NativeStackBound& operator=(const NativeStackBound&) = delete;
  ~NativeStackBound() { floor_ = outer_; }

 private:
  uintptr_t& floor_;
  const uintptr_t outer_;
};

}  // namespace

FastLoop::FastLoop(RTMContext& context)
    : stack_(context, context.GetGlobalTable()->Elements()),
      context_(context),
      control_(context.control_),
      globals_(context.GetGlobalTable()->Elements()),
      data_(context.GetDataTable()->Elements()),
      decoder_(*context.GetImage(), context.code_) {}

ZAMError FastLoop::Run() {
  Step* deferred = nullptr;
  while (MayContinue()) {
    if (!stack_.Mirror()) return context_.ExecuteInstruction();
    RETURN_IF_ERROR(RunSteps(deferred));
    deferred = std::exchange(deferred_, nullptr);
    if (deferred) RETURN_IF_ERROR(Finish(*deferred));
  }
  return zamErrSuccess;
}

// A method that is no query is called as the plain interpreter would, but without decoding the
// call again or, mostly, searching for the name.
ZAMError FastLoop::Finish(Step& step) {
  if (step.handler != &steps::CallQuery) return RunPlainly(step.instruction_count);
  context_.program_counter_ = step.target_address;
  return context_.ExecuteMethodCall(step.address, step.argument_count, step.variable.name,
                                    step.cache->method);
}

ZAMError FastLoop::RunSteps(Step* deferred_before) {
  const NativeStackBound bound(native_stack_floor_, NativeStackAddress() - kNativeStackBudget);
  try {
    Step* step = ResumeAfter(deferred_before);
    while (step) {
      step = step->handler(*this, step);
      CheckStack(step);
    }
    stack_.Materialize();
    return zamErrSuccess;
  } catch (const std::bad_alloc&) {
    deferred_ = nullptr;
    stack_.Materialize();
    return context_.RaiseFailure(kOutOfMemory);
  }
}

ZAMError FastLoop::RunPlainly(int instruction_count) {
  do {
    RETURN_IF_ERROR(context_.ExecuteInstruction());
  } while (--instruction_count > 0 && MayContinue());
  return zamErrSuccess;
}

Step* FastLoop::ResumeAfter(Step* deferred) {
  const uint32_t address = context_.program_counter_;
  if (!deferred) return decoder_.StepAt(address);
  if (!deferred->resume || deferred->resume_address != address) {
    deferred->resume = decoder_.StepAt(address);
    deferred->resume_address = address;
  }
  return deferred->resume;
}

Step* FastLoop::Link(uint32_t address, Step*& cached) { return cached = decoder_.StepAt(address); }

// One of them may own an object that a slot designates.
void FastLoop::DeleteLeftArguments() {
  stack_.Materialize();
  context_.PendingArguments().Clear();
  stack_.Mirror();  // A plug-in's object may have run script code as it ended.
}

ElementPlace FastLoop::FindStored(const Operand& operand) {
  if (steps::IsMemberOfElement(operand.path)) {
    // As the member's look-up through a Reference to the element finds it.
    const ElementPlace element = FindStored(steps::ElementOperandOf(operand));
    return FindElement(TargetOfReferenceTo(element), operand.element);
  }
  const auto position = static_cast<size_t>(operand.element);
  if (operand.path == Operand::Path::kGlobal) return {.object = globals_.At(position)};
  if (operand.path == Operand::Path::kData) return {.object = data_.At(position)};
  if (operand.path == Operand::Path::kElementOfGlobal) {
    return FindElementByKey(TargetOfReferenceTo(globals_.At(operand.index)), operand);
  }

  Slot* container = stack_.Local(operand.index);
  if (!container) return {};
  if (operand.path == Operand::Path::kMemberOfLocal) {
    return FindElement(TargetOfReferenceTo(*container), operand.element);
  }
  if (operand.path == Operand::Path::kMemberOfThis) {
    if (!stack_.HasThis()) return {};
    return FindElement(TargetOf(*container), operand.element);
  }
  return FindElementByKey(TargetOfReferenceTo(*container), operand);
}

ElementPlace FastLoop::FindElementByKey(const Target& container, const Operand& operand) {
  Slot* key = stack_.Local(static_cast<uint32_t>(operand.element));
  if (!key) return {};
  const ValueView view = ViewOf(*key);
  if (!operand.adds_to_key) return FindElement(container, view);
  if (!view.IsInteger()) return {};  // Whatever the sum is, it is no Integer.
  // As the index that the sum is cut to.
  const uint32_t index =
      static_cast<uint32_t>(view.integer->value) + static_cast<uint32_t>(operand.offset);
  return FindElement(container, static_cast<int32_t>(index));
}

}  // namespace pimora
