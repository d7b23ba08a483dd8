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
// A handler's common path calls nothing but the next step. What it calls on a rare path, it calls
// last and out of line (Unquicken(), RunGenerally(), LinkAndGoOn()): a call that returns into the
// handler, or a general handler inlined into a quickened one, makes the compiler save registers on
// every path.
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
  // and only when optimising, so the chain is cut where the native stack has grown by
  // kNativeStackBudget since RunSteps() began it: a chain of jumps never grows it, and costs no
  // count. A handler calls this last, with nothing of its own left to end.
  [[gnu::always_inline]] Step* Proceed(Step* next) {
    CheckStack(next);
#if defined(__x86_64__)
    // The comparison with the stack pointer itself, which no register need hold.
    asm goto("cmp %%rsp, %0\n\tjae %l[cut]" : : "m"(native_stack_floor_) : "cc" : cut);
    if (next) [[likely]]
      return next->handler(*this, next);
  cut:
    return next;
#else
    if (NativeStackAddress() > native_stack_floor_ && next) [[likely]]
      return next->handler(*this, next);
    return next;
#endif
  }

  // Whether the run is still in the state kRunning, as jumps and calls ask.
  bool IsRunning() const { return control_.State() == RunState::kRunning; }

  // Goes on at the step at the address, which `cached` holds once it is known.
  Step* GoTo(uint32_t address, Step*& cached) {
    if (!IsRunning()) [[unlikely]]
      return LeaveAt(address);
    if (!cached) [[unlikely]]
      return LinkAndGoOn(address, cached);
    return Proceed(cached);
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
  // Out of line, so that a jump calls nothing on its common path and needs no registers saved.
  [[gnu::noinline]] Step* LinkAndGoOn(uint32_t address, Step*& cached) {
    return Proceed(Link(address, cached));
  }
  void DeleteLeftArguments();

  // Where the native stack is now: it grows downwards, on every processor that the engine runs on.
  [[gnu::always_inline]] static uintptr_t NativeStackAddress() {
#if defined(__x86_64__)
    uintptr_t address;
    asm("mov %%rsp, %0" : "=r"(address));
    return address;
#else
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
  }

  // Room for a few dozen handlers' frames where none of them jumps, as in a build without
  // optimisation or under a sanitizer.
  static constexpr uintptr_t kNativeStackBudget = 64 * 1024;

  // Below this a handler returns its next step to RunSteps() instead of running it. Each run of
  // RunSteps() sets it, and a nested one puts back the one that it found.
  uintptr_t native_stack_floor_ = 0;
  ShadowStack stack_;
  RTMContext& context_;
  const RunControl& control_;  // The context's own, held here to save a load at every jump.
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
