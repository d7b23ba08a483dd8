// `variable := a op b op c`, where the variable and every operand are Integers that a quickened
// step would find, as one step. The code pushes a Reference to the variable, computes the value in
// a step for each operator, pushes it, and stores it through the Reference: the push of the
// variable does all of that itself, and nothing of it ever reaches the stack.
//
// The other steps stay where they are. Where the step finds anything else (an operand or the
// variable that is no Integer, a division by zero, a Real) it runs as the plain push instead, and
// the steps after it go on as before, so it gives up exactly as they would. A step that keeps
// finding something else stays the plain push.
#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/interpreter/fast/numbers.h"

namespace pimora::steps {
namespace {

using enum OperandSource;

// Longer computations are rare, and run as they did.
constexpr int kMaxOperations = 3;

// The right operand of a computing step: a local or an Integer constant (IsComputingStep()).
[[gnu::always_inline]] inline const IntegerCell* RightOperand(ShadowStack& stack, Step& operate) {
  if (operate.right.source == kConstant) return &operate.constant.integer;
  return NumberOperand<kLocal, NumberKind::kInteger>(stack, operate, operate.right, 0);
}

// `left op right` as Operate() computes it for two Integers. False where that step would leave
// it to the plain interpreter.
[[gnu::always_inline]] inline bool Compute(ShadowStack& stack, Step& operate, int64_t left,
                                           int64_t& result) {
  const IntegerCell* right = RightOperand(stack, operate);
  return right &&
         ComputeInteger(static_cast<BinaryOperator>(operate.operation), left, right->value, result);
}

[[gnu::noinline]] Step* PushInstead(FastLoop& loop, Step* step) {
  if (++step->quickenings >= kMaxQuickenings) step->handler = step->fallback;
  return step->fallback(loop, step);
}

// `step` is the push of the variable, and the steps after it compute and store. The first
// computing step reads a local; each after it reads the value before, a temporary whose mask is
// the whole one, so none of them keeps a narrow width.
template <int kOperations>
[[gnu::flatten]] Step* AssignComputed(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  Slot* variable = stack.Local(step->right.index);
  IntegerCell* destination = variable ? NumberHeldBy<NumberKind::kInteger>(*variable) : nullptr;
  Step& first = step[1];
  const IntegerCell* left =
      NumberOperand<kLocal, NumberKind::kInteger>(stack, first, first.left, 0);
  int64_t result = 0;
  if (!destination || !left || !Compute(stack, first, left->value, result)) [[unlikely]]
    return PushInstead(loop, step);
  for (int index = 2; index <= kOperations; ++index) {
    if (!Compute(stack, step[index], result, result)) [[unlikely]]
      return PushInstead(loop, step);
  }
  destination->Store(result);
  return loop.Proceed(step + kOperations + 2);
}

bool IsIntegerOperand(const Step& step, const Operand& operand) {
  return operand.source == kLocal ||
         (operand.source == kConstant && step.constant.kind == Slot::Kind::kInteger);
}

// A step that computes with two Integers as Operate() does, its left operand from `left`.
bool IsComputingStep(const Step& step, OperandSource left) {
  return step.handler != &Plain && step.handler == ChooseOperate(step) &&
         step.left.source == left && IsIntegerOperand(step, step.right);
}

// `:=` of the temporary on top to the Reference below it, both popped.
bool IsStoreOfComputed(const Step& step) {
  return step.operation == kPlainAssignment && !step.keeps_result &&
         step.left.source == kTemporary && step.right.source == kTemporary &&
         step.handler == ChooseStore(step);
}

// How many computing steps follow the push at `index` before the store, or 0 where the steps are
// not of that form.
int CountOperations(std::span<const Step> trace, size_t index) {
  const Step& push = trace[index];
  if (push.right.source != kLocal || push.handler != ChoosePush(push)) return 0;
  int count = 0;
  for (size_t next = index + 1; next < trace.size() && count < kMaxOperations; ++next) {
    const Step& step = trace[next];
    if (count > 0 && IsStoreOfComputed(step)) return count;
    if (!IsComputingStep(step, count == 0 ? kLocal : kTemporary)) return 0;
    ++count;
  }
  const size_t store = index + 1 + static_cast<size_t>(count);
  return store < trace.size() && IsStoreOfComputed(trace[store]) ? count : 0;
}

StepHandler AssignmentOf(int operations) {
  switch (operations) {
    case 1:
      return &AssignComputed<1>;
    case 2:
      return &AssignComputed<2>;
    case 3:
      return &AssignComputed<kMaxOperations>;
    default:
      return nullptr;
  }
}

}  // namespace

void FuseAssignments(std::span<Step> trace) {
  for (size_t index = 0; index + 2 < trace.size(); ++index) {
    const StepHandler fused = AssignmentOf(CountOperations(trace, index));
    if (!fused) continue;
    Step& push = trace[index];
    push.fallback = push.handler;
    push.handler = fused;
  }
}

}  // namespace pimora::steps
