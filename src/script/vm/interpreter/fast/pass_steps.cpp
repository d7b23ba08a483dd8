// The end of a pass through a counted loop, as one step. A For loop whose counter and bound are
// Integer variables or constants ends each pass with four steps: the opLeave of the pass's block,
// the counter's step (`i += 1`, `j += i`), its test, and, when the loop goes on, the opEnter of the
// next pass. Where the pass's block is a quiet one (shadow_stack.h), closing it and opening the
// next one leaves the loop's frame record exactly as it was, so the opLeave's step does all four
// and goes on after the opEnter. The counter's step and the test stay where they are, as the
// general way for whatever this step does not know.
//
// The step changes nothing until it knows that it can do the whole of its work, so every case that
// it gives up on runs the four steps as before. Where the loop leaves (its test fails, or the jump
// finds the run no longer running) the block is closed first, as the opLeave would have closed it.
#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/interpreter/fast/numbers.h"

namespace pimora::steps {
namespace {

using enum OperandSource;

// The counter's step, the test and the re-entry, by their places after the opLeave's step.
[[gnu::always_inline]] inline Step& AdvanceOf(Step* step) { return step[1]; }
[[gnu::always_inline]] inline Step& TestOf(Step* step) { return step[2]; }

// Finds the step after the opEnter that the test jumps back to. A loop whose block is not entered
// as a quiet one, by the plain Enter, keeps its four steps for good.
[[gnu::noinline]] Step* LinkPass(FastLoop& loop, Step* step) {
  Step* entry = loop.Code().StepAt(TestOf(step).target_address);
  if (entry->handler != &Enter) {
    step->handler = &Leave;
    return Leave(loop, step);
  }
  step->target = entry + 1;
  return step->handler(loop, step);
}

template <OperandSource kStep, OperandSource kBound>
[[gnu::flatten]] Step* EndPass(FastLoop& loop, Step* step) {
  if (!step->target) [[unlikely]]
    return LinkPass(loop, step);
  ShadowStack& stack = loop.Stack();
  Step& advance = AdvanceOf(step);
  Step& test = TestOf(step);
  if (!stack.IsInQuietBlockWithoutTemporaries()) [[unlikely]]
    return Leave(loop, step);
  // The test looks at the counter itself (IsLoopTest()).
  IntegerCell* counter =
      NumberOperand<kLocal, NumberKind::kInteger>(stack, advance, advance.left, 0);
  const IntegerCell* increment =
      NumberOperand<kStep, NumberKind::kInteger>(stack, advance, advance.right, 0);
  const IntegerCell* bound =
      NumberOperand<kBound, NumberKind::kInteger>(stack, test, test.right, 0);
  if (!counter || !increment || !bound) [[unlikely]]
    return Leave(loop, step);

  // The operator is kAdd or kSubtract (IsCounterStep()), both wrapping.
  const auto by = static_cast<uint64_t>(increment->value);
  const auto from = static_cast<uint64_t>(counter->value);
  const bool adds = advance.operation == static_cast<uint8_t>(BinaryOperator::kAdd);
  counter->Store(static_cast<int64_t>(adds ? from + by : from - by));
  const int64_t first = counter->value;
  const int64_t second = bound->value;
  const uint8_t outcome = first < second    ? kOutcomeLess
                          : first == second ? kOutcomeEqual
                                            : kOutcomeGreater;

  if ((outcome & test.operation) == 0) {
    stack.CloseQuietBlock();
    return loop.Proceed(step + 3);
  }
  if (loop.Context().GetState() != RunState::kRunning) [[unlikely]] {
    stack.CloseQuietBlock();
    return loop.LeaveAt(test.target_address);
  }
  return loop.Proceed(step->target);
}

// A constant operand must hold an Integer for EndPass() to read it as one.
bool IsIntegerOperand(const Step& step, const Operand& operand) {
  return operand.source == kLocal ||
         (operand.source == kConstant && step.constant.kind == Slot::Kind::kInteger);
}

// The counter's step: `local += integer` or `local -= integer`, as the decoder made it.
bool IsCounterStep(const Step& step) {
  const auto op = static_cast<BinaryOperator>(step.operation);
  return !step.keeps_result && step.left.source == kLocal && IsIntegerOperand(step, step.right) &&
         (op == BinaryOperator::kAdd || op == BinaryOperator::kSubtract) &&
         step.handler == ChooseStore(step);
}

// The test: a comparison of the counter with an integer that jumps where it holds.
bool IsLoopTest(const Step& step, const Step& advance) {
  return step.left.source == kLocal && step.left.index == advance.left.index &&
         IsIntegerOperand(step, step.right) && step.handler == ChooseCompareAndJump(step);
}

template <OperandSource kStep>
StepHandler ChooseEndPass(const Step& test) {
  return test.right.source == kLocal ? &EndPass<kStep, kLocal> : &EndPass<kStep, kConstant>;
}

}  // namespace

void FuseEndsOfPasses(std::span<Step> trace) {
  for (size_t index = 0; index + 2 < trace.size(); ++index) {
    Step& leave = trace[index];
    const Step& advance = trace[index + 1];
    const Step& test = trace[index + 2];
    if (leave.handler != &Leave || !IsCounterStep(advance) || !IsLoopTest(test, advance)) continue;
    leave.handler = advance.right.source == kLocal ? ChooseEndPass<kLocal>(test)
                                                   : ChooseEndPass<kConstant>(test);
  }
}

}  // namespace pimora::steps
