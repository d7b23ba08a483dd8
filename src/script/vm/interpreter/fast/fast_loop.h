// The loop that runs scripts. It gives the results of the plain Interpreter, by three means:
//
//   - code is decoded when it is first reached, into steps that each cover several instructions
//     (step.h, decoder.h);
//   - numbers, References and return addresses stay in slots instead of becoming objects
//     (shadow_stack.h), so most code uses no pool, no referrer list and no lock, and the Integers
//     of an Array stay packed (array.h) while only this loop uses them;
//   - whatever is uncommon, may fail, or could see the stack is left to the plain Interpreter,
//     after the objects have been made. Hosts, plug-ins, saves and pauses never meet a slot.
//
// The run state is tested at jumps and calls, and after the plain Interpreter has run. Each context
// has a loop of its own, which nested runs enter again.
//
// The loop's own words are explained in glossary.h.
#pragma once

#include "script/vm/context.h"
#include "script/vm/interpreter/fast/decoder.h"
#include "script/vm/interpreter/fast/shadow_stack.h"

namespace pimora {

class FastLoop {
 public:
  // The context must have an image.
  explicit FastLoop(RTMContext& context);

  // Returns when the run has finished, has failed, or is no longer in the state kRunning.
  ZAMError Run();

  // ---- For handlers.

  ShadowStack& Stack() { return stack_; }
  RTMContext& Context() { return context_; }
  Decoder& Code() { return decoder_; }

  // Has the plain interpreter run the step's instructions.
  Step* Defer(Step* step) {
    deferred_ = step;
    return LeaveAt(step->address);
  }

  // Goes on at this address after making the objects and looking at the run state.
  Step* LeaveAt(uint32_t address) {
    context_.program_counter_ = address;
    return nullptr;
  }

  // Runs the next step from the handler that has finished its own, so that each handler ends in an
  // indirect jump of its own, which the processor predicts far better than the loop's one call.
  // The compiler makes that call a jump only where the handler has nothing left to do after it,
  // and only when optimising, so a chain is cut after kChain of these handovers to bound the
  // native stack (a step that runs another directly, as fused and unquickened ones do, adds a frame
  // without counting, which at most doubles the bound); a handler calls this last, with nothing of
  // its own left to end.
  [[gnu::always_inline]] Step* Proceed(Step* next) {
    CheckStack(next);
    if (--chain_ > 0 && next) [[likely]]
      return next->handler(*this, next);
    chain_ = kChain;
    return next;
  }

  // Goes on at the step at the address, which `cached` holds once it is known.
  Step* GoTo(uint32_t address, Step*& cached) {
    if (context_.GetState() != RunState::kRunning) [[unlikely]]
      return LeaveAt(address);
    return Proceed(cached ? cached : Link(address, cached));
  }
  Step* TakeJump(Step* step) { return GoTo(step->target_address, step->target); }

  // What a kStored operand names. Null if it is missing, or not that simply found.
  ElementPlace FindStored(const Operand& operand);
  // The element of the container under an operand's key, as FindStored() finds it.
  ElementPlace FindElementByKey(const Target& container, const Operand& operand);

  // Every call begins by deleting the arguments that the last native method left pending.
  void ClearPendingArguments() {
    if (!context_.PendingArguments().empty()) [[unlikely]]
      DeleteLeftArguments();
  }

  // An object that holds a number for a query to receive. The same two serve every query, which
  // only reads its receiver and runs no script code.
  RTMInteger& QueryInteger(const IntegerCell& value) {
    query_integer_->Reset(value.value, value.mask);
    return *query_integer_;
  }
  RTMReal& QueryReal(double value) {
    query_real_->SetValue(value);
    return *query_real_;
  }
  // The same for the Integer arguments of a query, by their position; null past the last kept one.
  static constexpr size_t kQueryIntegerArguments = 4;
  RTMInteger* QueryIntegerArgument(size_t position, const IntegerCell& value) {
    if (position >= kQueryIntegerArguments) return nullptr;
    query_arguments_[position].Reset(value.value, value.mask);
    return &query_arguments_[position];
  }

 private:
  // After every step, in debug and sanitizer builds only: a step that gives no next one leaves the
  // loop, which lets fewer rules hold (see ShadowStack::FindBrokenRule()).
  // Also that no step runs under the reference lock, which would hold every other thread's loads
  // for a chain of steps, and any wait or host call among them.
  void CheckStack([[maybe_unused]] const Step* next) const {
#ifndef NDEBUG
    stack_.CheckRules(next == nullptr);
    assert(!HoldsReferenceLock());
#endif
  }

  bool MayContinue() const {
    return !context_.run_->finished && context_.GetState() == RunState::kRunning;
  }

  ZAMError RunSteps(Step* deferred_before);
  ZAMError Finish(Step& step);
  ZAMError RunPlainly(int instruction_count);
  Step* ResumeAfter(Step* deferred);
  Step* Link(uint32_t address, Step*& cached);
  void DeleteLeftArguments();

  static constexpr int kChain = 64;

  int chain_ = kChain;  // Handovers left before a handler returns to RunSteps().
  ShadowStack stack_;
  RTMContext& context_;
  const ValueList& globals_;
  const ValueList& data_;
  Step* deferred_ = nullptr;
  Decoder decoder_;
  const std::unique_ptr<RTMInteger> query_integer_ = std::make_unique<RTMInteger>();
  const std::unique_ptr<RTMReal> query_real_ = std::make_unique<RTMReal>();
  const std::unique_ptr<RTMInteger[]> query_arguments_ =
      std::make_unique<RTMInteger[]>(kQueryIntegerArguments);
};

}  // namespace pimora
