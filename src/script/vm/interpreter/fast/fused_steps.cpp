// Steps that run the step after them themselves, on the way into a call or out of one: the
// computation of a call's last argument, the load of a returned local, the computation of a
// returned value, and the test that decides between returning and going on; and the computation
// of a declared number's first value, which does its store as well. Each step still covers only
// its own instructions and the next step stays where it was, so either of the two gives up exactly
// as it would alone; what is saved is the indirect jump to the next handler, which becomes a direct
// call, or the handler itself inlined.
//
// A fused step that computes, copies or compares knows only numbers in slots. For anything else it
// becomes its plain self again, for good, and runs as that, so a step whose operands change kind
// ends up quickened as before.
#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/interpreter/fast/numbers.h"

namespace pimora::steps {
namespace {

using enum OperandSource;

// Runs the next step: by a handler known here where the step is a call or a return, whose handlers
// never change once decoded, and otherwise by the handler that the step has now.
template <StepHandler kNext>
[[gnu::always_inline]] inline Step* RunNext(FastLoop& loop, Step* next) {
  if constexpr (kNext != nullptr) {
    return kNext(loop, next);
  } else {
    return loop.Proceed(next);
  }
}

template <StepHandler... kHandlers>
struct HandlerList {};

// The handlers that a fused step runs directly. The last is the indirect way, for any other.
using DirectNexts =
    HandlerList<&ReturnValue, &CallWithIntegers<false, 1>, &CallWithIntegers<false, 2>,
                &CallWithIntegers<true, 2>, &CallVirtualWith<1>, &CallVirtualWith<2>, nullptr>;

// Calls choose(next) with the next step's handler as a constant, or null for the indirect way.
template <typename Choose, StepHandler kFirst, StepHandler... kRest>
StepHandler WithNext(StepHandler next, Choose choose, HandlerList<kFirst, kRest...>) {
  if (kFirst == nullptr || next == kFirst) {
    return choose(std::integral_constant<StepHandler, kFirst>());
  }
  if constexpr (sizeof...(kRest) > 0) {
    return WithNext(next, choose, HandlerList<kRest...>());
  } else {
    return nullptr;
  }
}

// The handler that the step had before it was fused is kept as its fallback.
[[gnu::noinline]] Step* Unfuse(FastLoop& loop, Step* step) {
  step->handler = std::exchange(step->fallback, nullptr);
  return step->handler(loop, step);
}

// An operand that is a number in a slot of its own, or a constant. Null slot for any other. A
// constant keeps its kind, which WithNumberSources() has found to be a number's.
template <OperandSource kSource>
[[gnu::always_inline]] inline const Slot* NumberSlot(ShadowStack& stack, const Step& step,
                                                     const Operand& operand, int depth) {
  const Slot* slot = nullptr;
  if constexpr (kSource == kTemporary) {
    slot = &stack.Top(depth);
  } else if constexpr (kSource == kLocal) {
    if (!stack.HasLocal(operand.index)) return nullptr;
    slot = &stack.LocalAt(operand.index);
  } else {
    return &step.constant;
  }
  return slot->kind <= Slot::Kind::kReal ? slot : nullptr;  // kInteger or kReal
}

// The commonest operators are constants of the handler, so that they fold away.
enum class Operator : uint8_t { kAdd, kSubtract, kMultiply, kModulo, kOther };

template <Operator kOperator>
[[gnu::always_inline]] inline BinaryOperator OperatorOf(const Step& step) {
  if constexpr (kOperator == Operator::kAdd) return BinaryOperator::kAdd;
  if constexpr (kOperator == Operator::kSubtract) return BinaryOperator::kSubtract;
  if constexpr (kOperator == Operator::kMultiply) return BinaryOperator::kMultiply;
  if constexpr (kOperator == Operator::kModulo) return BinaryOperator::kModulo;
  return static_cast<BinaryOperator>(step.operation);
}

// Where the next step is a store that keeps its result, as the declaration `Real x := a * b` ends,
// and whose destination, just below the operands, is a variable of the result's kind: the result
// goes there, as that store would copy it. False, with nothing done, for any other destination.
template <typename Number>
[[gnu::always_inline]] inline bool AssignToKept(ShadowStack& stack, Number result) {
  if (!stack.HasValuesInFrame(1)) return false;
  Slot& destination = stack.Top();
  if constexpr (std::is_same_v<Number, int64_t>) {
    if (destination.kind != Slot::Kind::kInteger) return false;
    destination.integer.Store(result);
  } else {
    if (destination.kind != Slot::Kind::kReal) return false;
    destination.real = result;
  }
  return true;
}

// opOperate of two numbers of one kind, as Operate() computes them. kAssigns: the next step is a
// store of the result that keeps its own, which AssignToKept() may do instead.
template <OperandSource kLeft, OperandSource kRight, Operator kOperator, StepHandler kNext,
          bool kAssigns = false>
[[gnu::flatten]] Step* OperateThen(FastLoop& loop, Step* step) {
  constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);
  ShadowStack& stack = loop.Stack();
  if (!CanReplace(stack, kCount)) [[unlikely]]
    return Unfuse(loop, step);
  const Slot* left = NumberSlot<kLeft>(stack, *step, step->left, kCount - 1);
  const Slot* right = NumberSlot<kRight>(stack, *step, step->right, 0);
  if (!left || !right || left->kind != right->kind) [[unlikely]]
    return Unfuse(loop, step);
  const BinaryOperator op = OperatorOf<kOperator>(*step);

  if (left->kind == Slot::Kind::kInteger) [[likely]] {
    // A narrow temporary keeps its width, which is the plain interpreter's to do.
    int64_t result = 0;
    if ((kLeft == kTemporary && left->integer.mask != kInt64Mask) ||
        !ComputeInteger(op, left->integer.value, right->integer.value, result)) [[unlikely]] {
      return Unfuse(loop, step);
    }
    stack.Drop(kCount);
    if (kAssigns && AssignToKept(stack, result)) return loop.Proceed(step->Next()->Next());
    stack.Push().SetInteger(result);
  } else {
    double result = 0;
    if (!ComputeReal(op, left->real, right->real, result)) [[unlikely]]
      return Unfuse(loop, step);
    stack.Drop(kCount);
    if (kAssigns && AssignToKept(stack, result)) return loop.Proceed(step->Next()->Next());
    stack.Push().SetReal(result);
  }
  return RunNext<kNext>(loop, step->Next());
}

// opLoad of a local as a copy, as Copy() makes it of a number.
template <StepHandler kNext>
[[gnu::flatten]] Step* CopyThen(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasRoom()) [[unlikely]]
    return Unfuse(loop, step);
  const Slot* value = NumberSlot<kLocal>(stack, *step, step->right, 0);
  if (!value) [[unlikely]]
    return Unfuse(loop, step);
  if (value->kind == Slot::Kind::kInteger) {
    stack.Push().SetInteger(value->integer.value, value->integer.mask);
  } else {
    stack.Push().SetReal(value->real);
  }
  return RunNext<kNext>(loop, step->Next());
}

// opLoad of a local as an argument, as PushLocal() does it, whatever the local holds.
template <StepHandler kNext>
[[gnu::flatten]] Step* PushLocalThen(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  Slot* variable = stack.Local(step->right.index);
  if (!variable || !stack.HasRoom()) [[unlikely]]
    return loop.Defer(step);
  stack.Push().SetLink(*variable);
  return RunNext<kNext>(loop, step->Next());
}

// opCompare opCJump of two numbers of one kind, which runs the next step where it does not jump.
template <OperandSource kLeft, OperandSource kRight, StepHandler kNext>
[[gnu::flatten]] Step* CompareThen(FastLoop& loop, Step* step) {
  constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);
  ShadowStack& stack = loop.Stack();
  if (kCount > 0 && !stack.HasTemporaries(kCount)) [[unlikely]]
    return Unfuse(loop, step);
  const Slot* left = NumberSlot<kLeft>(stack, *step, step->left, kCount - 1);
  const Slot* right = NumberSlot<kRight>(stack, *step, step->right, 0);
  if (!left || !right || left->kind != right->kind) [[unlikely]]
    return Unfuse(loop, step);
  const uint8_t outcome = left->kind == Slot::Kind::kInteger
                              ? OutcomeOfNumbers(left->integer.value, right->integer.value)
                              : OutcomeOfNumbers(left->real, right->real);
  stack.Drop(kCount);
  if ((outcome & step->operation) != 0) return loop.TakeJump(step);
  return RunNext<kNext>(loop, step->Next());
}

// Calls choose(source) for the sources that a fused step takes on each side, and gives null for
// any other, and for a constant that is no number.
template <typename Choose>
StepHandler WithNumberSources(const Step& step, Choose choose) {
  const auto right = [&](auto left) -> StepHandler {
    switch (step.right.source) {
      case kTemporary:
        // The decoder makes no step whose right operand lies above a left one that is no temporary.
        if constexpr (left() != kTemporary) return nullptr;
        return choose(left, std::integral_constant<OperandSource, kTemporary>());
      case kLocal:
        return choose(left, std::integral_constant<OperandSource, kLocal>());
      case kConstant:
        if (step.constant.kind > Slot::Kind::kReal) return nullptr;
        return choose(left, std::integral_constant<OperandSource, kConstant>());
      default:
        return nullptr;
    }
  };
  if (step.left.source == kLocal) return right(std::integral_constant<OperandSource, kLocal>());
  if (step.left.source == kTemporary) {
    return right(std::integral_constant<OperandSource, kTemporary>());
  }
  return nullptr;
}

template <StepHandler kNext, bool kAssigns = false>
StepHandler ChooseOperateThen(const Step& step) {
  return WithNumberSources(step, [&]<typename Left, typename Right>(Left, Right) -> StepHandler {
    switch (static_cast<BinaryOperator>(step.operation)) {
      case BinaryOperator::kAdd:
        return &OperateThen<Left::value, Right::value, Operator::kAdd, kNext, kAssigns>;
      case BinaryOperator::kSubtract:
        return &OperateThen<Left::value, Right::value, Operator::kSubtract, kNext, kAssigns>;
      case BinaryOperator::kMultiply:
        return &OperateThen<Left::value, Right::value, Operator::kMultiply, kNext, kAssigns>;
      case BinaryOperator::kModulo:
        return &OperateThen<Left::value, Right::value, Operator::kModulo, kNext, kAssigns>;
      default:
        return &OperateThen<Left::value, Right::value, Operator::kOther, kNext, kAssigns>;
    }
  });
}

template <StepHandler kNext>
StepHandler ChooseCompareThen(const Step& step) {
  return WithNumberSources(step, [](auto left, auto right) -> StepHandler {
    return &CompareThen<left(), right(), kNext>;
  });
}

// The fused form of the step, which the next step must be able to follow. Null if there is none.
template <StepHandler kNext>
StepHandler FusedForm(const Step& step) {
  if (step.fallback || step.handler == &Plain) return nullptr;
  if (step.handler == ChooseOperate(step)) return ChooseOperateThen<kNext>(step);
  if (step.handler == ChooseCompareAndJump(step)) return ChooseCompareThen<kNext>(step);
  if (step.right.source != kLocal) return nullptr;
  if (step.handler == ChooseCopy(step)) return &CopyThen<kNext>;
  if (step.handler == ChoosePush(step)) return &PushLocalThen<kNext>;
  return nullptr;
}

// Whether the step's own handler, once quickened, does what its fused form would do where that runs
// the next step the indirect way, which saves nothing: the sums, differences and products, whose
// operator the quickened handler has as a constant, and the comparisons that jump.
bool QuickensAsWell(const Step& step) {
  if (step.fallback || step.handler == &Plain) return false;
  if (step.handler == ChooseCompareAndJump(step)) return true;
  if (step.handler != ChooseOperate(step)) return false;
  switch (static_cast<BinaryOperator>(step.operation)) {
    case BinaryOperator::kAdd:
    case BinaryOperator::kSubtract:
    case BinaryOperator::kMultiply:
      return true;
    default:
      return false;
  }
}

// Whether a step may run the one after it: the call, the return, or a step that runs one of those,
// as the fused ones do, which keep their plain handler as their fallback; so do BindElement and the
// push that stores an element of an element, which gain nothing, and would have a chain of tests
// before them choose their relation as they run.
bool MayBeFollowed(const Step& next) {
  return IsCall(next.handler) || next.handler == &ReturnValue ||
         (next.fallback && next.handler != &BindElement && !IsElementAssignment(next.handler));
}

// The right operand of DeclareAndOperate(): an element is read as a cell or an Integer object,
// which an Array of Integers keeps once it has stopped being packed, as FindStored() finds either.
template <OperandSource kRight>
[[gnu::always_inline]] inline const IntegerCell* DeclaredRightOperand(ShadowStack& stack,
                                                                      Step& operate) {
  if constexpr (kRight == kStored) {
    return IntegerElementAt(stack, operate.right);
  } else {
    return NumberOperand<kRight, NumberKind::kInteger>(stack, operate, operate.right, 0);
  }
}

// How far DeclareAndOperate() has gone: nowhere, where the plain interpreter must declare; the
// push of the variable, which must be named out of line; or the step `next`, after the declaration
// where the computation and the store must run themselves, or after all three.
struct Declaration {
  enum class Progress : uint8_t { kNone, kPushed, kDone } progress = Progress::kNone;
  Step* next = nullptr;
};

template <OperandSource kLeft, OperandSource kRight, Operator kOperator>
[[gnu::always_inline]] inline Declaration DeclareAndCompute(ShadowStack& stack, Step& step) {
  using enum Declaration::Progress;
  if (!stack.HasRoom() || !stack.HasSearchRange()) [[unlikely]]
    return {};
  Step& operate = *step.Next();
  Slot& declared = stack.Push();
  declared.SetInteger(0, step.variable.mask);
  if (!stack.NameTopAsNext(step.variable.name)) [[unlikely]]
    return {.progress = kPushed};
  const IntegerCell* left =
      NumberOperand<kLeft, NumberKind::kInteger>(stack, operate, operate.left, 0);
  const IntegerCell* right = DeclaredRightOperand<kRight>(stack, operate);
  int64_t result = 0;
  if (!left || !right ||
      !ComputeInteger(OperatorOf<kOperator>(operate), left->value, right->value, result))
      [[unlikely]] {
    return {.progress = kDone, .next = &operate};
  }
  declared.integer.Store(result);
  return {.progress = kDone, .next = operate.Next()->Next()};
}

[[gnu::always_inline]] inline Step* GoOnFrom(FastLoop& loop, Step* step, Declaration declaration) {
  using enum Declaration::Progress;
  if (declaration.progress == kNone) [[unlikely]]
    return loop.Defer(step);
  if (declaration.progress == kPushed) [[unlikely]]
    return NameDeclaredVariable(loop, step);
  return loop.Proceed(declaration.next);
}

// The declaration of an Integer, `Integer n := a + b`, with the computation of its first value from
// locals, a constant or an element of a local's Array, and the store of it: the three steps in one,
// where the operands are Integers as the quickened handlers find them, which accept a local that
// is a number object, as a local is for a while after the loop has left and taken up the stack
// again, and an element that is an Integer object. Otherwise, and where the variable must be named
// out of line, the computation and the store run themselves, after the declaration.
template <OperandSource kLeft, OperandSource kRight, Operator kOperator>
[[gnu::flatten]] Step* DeclareAndOperate(FastLoop& loop, Step* step) {
  return GoOnFrom(loop, step, DeclareAndCompute<kLeft, kRight, kOperator>(loop.Stack(), *step));
}

// DeclareAndOperate() twice, where the declaration after the first one's store is of the same form,
// as `Integer nx := x + dx` after `Integer ny := y + dy`: the second goes on in the same handler.
template <OperandSource kLeft, OperandSource kRight, Operator kOperator>
[[gnu::flatten]] Step* DeclareTwiceAndOperate(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const Declaration first = DeclareAndCompute<kLeft, kRight, kOperator>(stack, *step);
  Step* const second = step->Next()->Next()->Next();
  if (first.next != second) [[unlikely]]
    return GoOnFrom(loop, step, first);
  return GoOnFrom(loop, second, DeclareAndCompute<kLeft, kRight, kOperator>(stack, *second));
}

template <OperandSource kLeft, OperandSource kRight, Operator kOperator>
StepHandler DeclaringOnceOrTwice(bool twice) {
  return twice ? &DeclareTwiceAndOperate<kLeft, kRight, kOperator>
               : &DeclareAndOperate<kLeft, kRight, kOperator>;
}

template <OperandSource kLeft, OperandSource kRight>
StepHandler ChooseDeclareAndOperate(const Step& operate, bool twice) {
  switch (static_cast<BinaryOperator>(operate.operation)) {
    case BinaryOperator::kAdd:
      return DeclaringOnceOrTwice<kLeft, kRight, Operator::kAdd>(twice);
    case BinaryOperator::kSubtract:
      return DeclaringOnceOrTwice<kLeft, kRight, Operator::kSubtract>(twice);
    case BinaryOperator::kMultiply:
      return DeclaringOnceOrTwice<kLeft, kRight, Operator::kMultiply>(twice);
    default:
      return DeclaringOnceOrTwice<kLeft, kRight, Operator::kOther>(twice);
  }
}

// DeclareAndOperate() where the declaration is an Integer's, the next step computes from a local
// and a local, an Integer constant or an element of a local's Array, and the one after stores the
// result as the declaration's first value, or DeclareTwiceAndOperate() where `twice`. Null for any
// other.
StepHandler DeclaredComputationOf(const Step& declaration, bool twice) {
  if (declaration.handler != ChooseDeclare(declaration) ||
      declaration.variable.type != TypeCode::kInteger || !declaration.next ||
      !declaration.next->next) {
    return nullptr;
  }
  const Step& operate = *declaration.next;
  const StepHandler computes = operate.fallback ? operate.fallback : operate.handler;
  if (computes == &Plain || computes != ChooseOperate(operate) ||
      !IsKeptAssignmentOfTemporary(*operate.next) || operate.left.source != kLocal) {
    return nullptr;
  }
  switch (operate.right.source) {
    case kLocal:
      return ChooseDeclareAndOperate<kLocal, kLocal>(operate, twice);
    case kConstant:
      if (operate.constant.kind != Slot::Kind::kInteger) return nullptr;
      return ChooseDeclareAndOperate<kLocal, kConstant>(operate, twice);
    case kStored:
      if (!IsElementOfLocal(operate.right)) return nullptr;
      return ChooseDeclareAndOperate<kLocal, kStored>(operate, twice);
    default:
      return nullptr;
  }
}

}  // namespace

void FuseDeclaredComputations(std::span<Step> trace) {
  // The declaration after the store of one is three steps on, and is still unfused when it is
  // asked.
  constexpr size_t kStepsOfDeclaration = 3;
  for (size_t index = 0; index < trace.size(); ++index) {
    const StepHandler once = DeclaredComputationOf(trace[index], false);
    if (!once) continue;
    const size_t after = index + kStepsOfDeclaration;
    const bool twice = after < trace.size() && trace[index].next->next->next == &trace[after] &&
                       DeclaredComputationOf(trace[after], false) == once;
    trace[index].handler = twice ? DeclaredComputationOf(trace[index], true) : once;
  }
}

void FuseSteps(std::span<Step> trace) {
  // Whether each step of the trace leads on to a call or a return through fused steps: it is fused,
  // or would be, but that its own quickened handler does as well (QuickensAsWell()).
  std::vector<bool> leads_on(trace.size());
  const auto leads_on_from = [&trace, &leads_on](const Step& next) {
    const std::less<const Step*> before;
    const bool is_in_trace =
        !before(&next, trace.data()) && before(&next, trace.data() + trace.size());
    return (is_in_trace && leads_on[static_cast<size_t>(&next - trace.data())]) ||
           MayBeFollowed(next);
  };
  // From the end, so that a step may run one that runs the next in turn.
  for (size_t index = trace.size() - 1; index-- > 0;) {
    Step& step = trace[index];
    const Step& next = *step.next;
    StepHandler fused = nullptr;
    if (IsKeptAssignmentOfTemporary(next)) {
      const bool operates = !step.fallback && step.handler == ChooseOperate(step);
      fused = operates ? ChooseOperateThen<nullptr, true>(step) : nullptr;
    } else if (leads_on_from(next)) {
      fused = WithNext(
          next.handler,
          [&step](auto next) -> StepHandler {
            if constexpr (next() == nullptr) {
              return QuickensAsWell(step) ? nullptr : FusedForm<nullptr>(step);
            } else {
              return FusedForm<next()>(step);
            }
          },
          DirectNexts());
      leads_on[index] = fused || QuickensAsWell(step);
    }
    if (!fused) continue;
    step.fallback = step.handler;
    step.handler = fused;
  }
}

}  // namespace pimora::steps
