// `variable := a op b op c`, and `variable += a op b` with any other operator, where the variable
// and every operand are Integers that a quickened step would find (locals, constants, members), as
// one step. The code pushes a Reference to the variable, computes the value in a step for each
// operator, pushes it, and stores it through the Reference: the push of the variable does all of
// that itself, and nothing of it ever reaches the stack.
//
// The other steps stay where they are. Where the step finds anything else (an operand or the
// variable that is no Integer, a division by zero, a Real) it runs as the plain push instead, and
// the steps after it go on as before, so it gives up exactly as they would. A step that keeps
// finding something else stays the plain push.
//
// `variable op= rows[y][x]` and `variable := rows[y][x]`, where the element of an element under
// local keys is an Integer, are done by the push of the variable in the same way: it reads the
// element as the quickened read of an element of an element finds it.
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {
namespace {

using enum OperandSource;

// Longer computations are rare, and run as they did.
constexpr int kMaxOperations = 3;

// Finds operands as the quickened steps do, but the instance of members of one variable only once,
// as in `x := (x + dx) % width` in a method.
class OperandFinder {
 public:
  explicit OperandFinder(ShadowStack& stack) : stack_(stack) {}

  IntegerCell* MemberAt(const Operand& operand) {
    if (!found_ || !AreMembersOfOne(*found_, operand)) {
      members_ = MembersOf(stack_, operand);
      found_ = &operand;
    }
    return NumberInObject<NumberKind::kInteger>(members_.At(operand));
  }

  // An operand of a computing step: a local, an Integer constant or a member (IsIntegerOperand()).
  template <OperandSource kSource>
  [[gnu::always_inline]] const IntegerCell* IntegerAt(Step& operate, const Operand& operand) {
    if constexpr (kSource == kConstant) {
      return &operate.constant.integer;
    } else if constexpr (kSource == kLocal) {
      return NumberOperand<kLocal, NumberKind::kInteger>(stack_, operate, operand, 0);
    } else {
      return MemberAt(operand);
    }
  }

  // The same where the source is known only now, as it is for the steps after the first.
  [[gnu::always_inline]] const IntegerCell* IntegerAt(Step& operate, const Operand& operand) {
    if (operand.source == kConstant) return IntegerAt<kConstant>(operate, operand);
    if (operand.source == kLocal) return IntegerAt<kLocal>(operate, operand);
    return IntegerAt<kStored>(operate, operand);
  }

  // The Integer that the pushed Reference would lead the store to, as the quickened store finds
  // it.
  template <OperandSource kDestination>
  [[gnu::always_inline]] IntegerCell* DestinationOf(const Step& push) {
    if constexpr (kDestination == kStored) {
      return MemberAt(push.right);
    } else {
      if (!stack_.HasLocal(push.right.index)) return nullptr;
      return NumberHeldBy<NumberKind::kInteger>(stack_.LocalAt(push.right.index));
    }
  }

 private:
  ShadowStack& stack_;
  const Operand* found_ = nullptr;
  Members members_;
};

// Whether the step's operator is one that ComputeInteger() knows, as FuseAssignments() has made
// sure of every operator of the steps that it fuses.
bool IsKnownOperator(const Step& step) {
  return step.operation <= static_cast<uint8_t>(BinaryOperator::kShiftLeft);
}

// The operator of a step that IsKnownOperator(), said so to the compiler too, which then finds the
// computation without a test of its range.
[[gnu::always_inline]] inline BinaryOperator KnownOperatorOf(const Step& step) {
  assert(IsKnownOperator(step) && "a fused assignment computes with known operators only");
  if (!IsKnownOperator(step)) __builtin_unreachable();
  return static_cast<BinaryOperator>(step.operation);
}

// `left op right` as Operate() computes it for two Integers. False where that step would leave
// it to the plain interpreter.
[[gnu::always_inline]] inline bool Compute(Step& operate, int64_t left, const IntegerCell* right,
                                           int64_t& result) {
  return right && ComputeInteger(KnownOperatorOf(operate), left, right->value, result);
}

// The push of a member may quicken itself while it runs, which would end this step: it stays, with
// the push as its fallback, until it has given up often enough. Then the step keeps what the push
// has made of it.
template <StepHandler kSelf>
[[gnu::noinline]] Step* PushInstead(FastLoop& loop, Step* step) {
  Step* const next = step->fallback(loop, step);
  if (++step->quickenings < kMaxQuickenings) {
    step->handler = kSelf;
  } else if (step->handler == kSelf) {
    step->handler = step->fallback;
  }
  return next;
}

// `step` is the push of the variable, and the steps after it compute and store. The first
// computing step reads a local or a member; each after it reads the value before, a temporary whose
// mask is the whole one, so none of them keeps a narrow width.
template <OperandSource kDestination, OperandSource kLeft, OperandSource kRight, int kOperations,
          bool kCompound>
[[gnu::flatten]] Step* AssignComputed(FastLoop& loop, Step* step) {
  constexpr StepHandler kSelf =
      &AssignComputed<kDestination, kLeft, kRight, kOperations, kCompound>;
  OperandFinder find(loop.Stack());
  IntegerCell* destination = find.DestinationOf<kDestination>(*step);
  Step& first = *step->Next();
  const IntegerCell* left = find.IntegerAt<kLeft>(first, first.left);
  int64_t result = 0;
  if (!destination || !left ||
      !Compute(first, left->value, find.IntegerAt<kRight>(first, first.right), result))
      [[unlikely]] {
    return PushInstead<kSelf>(loop, step);
  }
  Step* operate = &first;
  for (int count = 1; count < kOperations; ++count) {
    operate = operate->Next();
    if (!Compute(*operate, result, find.IntegerAt(*operate, operate->right), result)) [[unlikely]] {
      return PushInstead<kSelf>(loop, step);
    }
  }
  const Step& store = *operate->Next();
  if constexpr (kCompound) {
    if (!ComputeInteger(KnownOperatorOf(store), destination->value, result, result)) [[unlikely]]
      return PushInstead<kSelf>(loop, step);
  }
  StoreInteger(*destination, result);
  return loop.Proceed(store.Next());
}

// The commonest operators of such a store are constants of its handlers; the others are read from
// the store.
enum class StoreOperator : uint8_t { kAssign, kAdd, kSubtract, kOther };

template <StoreOperator kOperator>
[[gnu::always_inline]] inline BinaryOperator OperatorOf(const Step& store) {
  if constexpr (kOperator == StoreOperator::kAdd) return BinaryOperator::kAdd;
  if constexpr (kOperator == StoreOperator::kSubtract) return BinaryOperator::kSubtract;
  return KnownOperatorOf(store);
}

// `step` is the push of the variable, the next step reads rows[y][x], and the one after stores it.
template <OperandSource kDestination, StoreOperator kOperator>
[[gnu::flatten]] Step* AssignElementOfElement(FastLoop& loop, Step* step) {
  constexpr StepHandler kSelf = &AssignElementOfElement<kDestination, kOperator>;
  OperandFinder find(loop.Stack());
  IntegerCell* destination = find.DestinationOf<kDestination>(*step);
  const Step& element = *step->Next();
  const IntegerCell* value = IntegerOfElement(ElementOfElementAt(loop.Stack(), element));
  if (!destination || !value) [[unlikely]]
    return PushInstead<kSelf>(loop, step);
  const Step& store = *element.Next();
  int64_t result = value->value;
  if constexpr (kOperator != StoreOperator::kAssign) {
    if (!ComputeInteger(OperatorOf<kOperator>(store), destination->value, result, result))
        [[unlikely]] {
      return PushInstead<kSelf>(loop, step);
    }
  }
  StoreInteger(*destination, result);
  return loop.Proceed(store.Next());
}

template <OperandSource kDestination>
StepHandler ChooseElementAssignment(const Step& store) {
  if (store.operation == kPlainAssignment) {
    return &AssignElementOfElement<kDestination, StoreOperator::kAssign>;
  }
  switch (static_cast<BinaryOperator>(store.operation)) {
    case BinaryOperator::kAdd:
      return &AssignElementOfElement<kDestination, StoreOperator::kAdd>;
    case BinaryOperator::kSubtract:
      return &AssignElementOfElement<kDestination, StoreOperator::kSubtract>;
    default:
      return &AssignElementOfElement<kDestination, StoreOperator::kOther>;
  }
}

template <OperandSource kDestination>
bool IsElementAssignmentTo(StepHandler handler) {
  return handler == &AssignElementOfElement<kDestination, StoreOperator::kAssign> ||
         handler == &AssignElementOfElement<kDestination, StoreOperator::kAdd> ||
         handler == &AssignElementOfElement<kDestination, StoreOperator::kSubtract> ||
         handler == &AssignElementOfElement<kDestination, StoreOperator::kOther>;
}

constexpr bool IsVariableSource(OperandSource source) {
  return source == kLocal || source == kStored;
}

bool IsVariable(const Operand& operand) {
  return operand.source == kLocal || (operand.source == kStored && IsMemberPath(operand.path));
}

bool IsIntegerOperand(const Step& step, const Operand& operand) {
  return IsVariable(operand) ||
         (operand.source == kConstant && step.constant.kind == Slot::Kind::kInteger);
}

// A step that computes with two Integers as Operate() does: the first of the computation reads a
// variable on the left, and each after it the value before.
bool IsComputingStep(const Step& step, bool is_first) {
  const bool left_fits = is_first ? IsVariable(step.left) : step.left.source == kTemporary;
  return step.handler != &Plain && step.handler == ChooseOperate(step) && left_fits &&
         IsIntegerOperand(step, step.right) && IsKnownOperator(step);
}

// `:=` or `op=` of the temporary on top to the Reference below it, both popped, as the quickened
// store of two Integers does it: not && and ||, which change the variable's width.
bool IsStoreOfComputed(const Step& step) {
  return !step.keeps_result && step.left.source == kTemporary && step.right.source == kTemporary &&
         step.handler != &Plain && step.handler == ChooseStore(step) &&
         (step.operation == kPlainAssignment || IsKnownOperator(step));
}

// How many computing steps follow the push at `index` before the store, or 0 where the steps are
// not of that form.
int CountOperations(std::span<const Step> trace, size_t index) {
  const Step& push = trace[index];
  if (!IsVariable(push.right) || push.handler != ChoosePush(push)) return 0;
  int count = 0;
  for (size_t next = index + 1; next < trace.size() && count < kMaxOperations; ++next) {
    const Step& step = trace[next];
    if (count > 0 && IsStoreOfComputed(step)) return count;
    if (!IsComputingStep(step, count == 0)) return 0;
    ++count;
  }
  const size_t store = index + 1 + static_cast<size_t>(count);
  return store < trace.size() && IsStoreOfComputed(trace[store]) ? count : 0;
}

template <OperandSource kDestination, OperandSource kLeft, OperandSource kRight, bool kCompound>
StepHandler AssignmentWith(int operations) {
  switch (operations) {
    case 1:
      return &AssignComputed<kDestination, kLeft, kRight, 1, kCompound>;
    case 2:
      return &AssignComputed<kDestination, kLeft, kRight, 2, kCompound>;
    case kMaxOperations:
      return &AssignComputed<kDestination, kLeft, kRight, kMaxOperations, kCompound>;
    default:
      return nullptr;
  }
}

// The read of rows[y][x] that ElementOfElementAt() finds: an element of a local's Array under a
// local key, and its element under another local.
bool IsElementOfElement(const Step& step) {
  return step.left.source == kStored && IsElementOfLocal(step.left) &&
         step.right.source == kLocal && step.handler == ChooseElement(step);
}

// AssignElementOfElement() for the steps from the push at `index` on, or null where they are not
// of that form.
StepHandler ElementAssignmentAt(std::span<const Step> trace, size_t index) {
  const Step& push = trace[index];
  const Step& element = trace[index + 1];
  const Step& store = trace[index + 2];
  if (!IsVariable(push.right) || push.handler != ChoosePush(push) || !IsElementOfElement(element) ||
      !IsStoreOfComputed(store)) {
    return nullptr;
  }
  return push.right.source == kLocal ? ChooseElementAssignment<kLocal>(store)
                                     : ChooseElementAssignment<kStored>(store);
}

// By where the variable, and the first step's operands, are found.
StepHandler AssignmentOf(const Step& push, const Step& first, const Step& store, int operations) {
  return WithSource(push.right, [&](auto destination) {
    return WithSource(first.left, [&](auto left) {
      return WithSource(first.right, [&](auto right) -> StepHandler {
        if constexpr (IsVariableSource(destination()) && IsVariableSource(left()) &&
                      right() != kTemporary) {
          if (store.operation != kPlainAssignment) {
            return AssignmentWith<destination(), left(), right(), true>(operations);
          }
          return AssignmentWith<destination(), left(), right(), false>(operations);
        } else {
          return nullptr;
        }
      });
    });
  });
}

}  // namespace

bool IsElementAssignment(StepHandler handler) {
  return IsElementAssignmentTo<kLocal>(handler) || IsElementAssignmentTo<kStored>(handler);
}

void FuseAssignments(std::span<Step> trace) {
  for (size_t index = 0; index + 2 < trace.size(); ++index) {
    const int operations = CountOperations(trace, index);
    const StepHandler fused = operations == 0
                                  ? ElementAssignmentAt(trace, index)
                                  : AssignmentOf(trace[index], trace[index + 1],
                                                 trace[index + 1 + operations], operations);
    if (!fused) continue;
    Step& push = trace[index];
    push.fallback = push.handler;
    push.handler = fused;
  }
}

}  // namespace pimora::steps
