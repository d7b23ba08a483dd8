// Steps that run the step after them themselves, on the way into a call or out of one: the
// computation of a call's last argument, the load of a returned local, the computation of a
// returned value, and the test that decides between returning and going on. Each step still covers
// only its own instructions and the next step stays where it was, so either of the two gives up
// exactly as it would alone; what is saved is the pass through the loop's one dispatch, which
// predicts the step that follows poorly.
//
// A fused step knows only numbers in slots. For anything else it becomes its plain self again, for
// good, and runs as that, so a step whose operands change kind ends up quickened as before.
#include <algorithm>
#include <utility>

#include "script/vm/interpreter/fast/handlers.h"
#include "script/vm/interpreter/fast/numbers.h"

namespace pimora::steps {
namespace {

using enum OperandSource;

// How the next step is run: through its handler, or as the return that it is.
enum class Then : uint8_t { kNext, kReturn };

template <Then kThen>
[[gnu::always_inline]] inline Step* RunNext(FastLoop& loop, Step* next) {
  if constexpr (kThen == Then::kReturn) {
    return ReturnValue(loop, next);
  } else {
    return next->handler(loop, next);
  }
}

// The handler that the step had before it was fused is kept as its fallback.
[[gnu::noinline]] Step* Unfuse(FastLoop& loop, Step* step) {
  step->handler = std::exchange(step->fallback, nullptr);
  return step->handler(loop, step);
}

// The number in a slot, whatever its kind: the two kinds share the slot's first word.
struct Number {
  Slot::Kind kind;
  const Slot* slot;
};

// An operand that is a number in a slot of its own, or a constant. Null slot for any other.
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
    slot = &step.constant;
  }
  return slot->kind == Slot::Kind::kInteger || slot->kind == Slot::Kind::kReal ? slot : nullptr;
}

// The commonest operators are constants of the handler, so that they fold away.
enum class Operator : uint8_t { kAdd, kSubtract, kMultiply, kOther };

template <Operator kOperator>
[[gnu::always_inline]] inline BinaryOperator OperatorOf(const Step& step) {
  if constexpr (kOperator == Operator::kAdd) return BinaryOperator::kAdd;
  if constexpr (kOperator == Operator::kSubtract) return BinaryOperator::kSubtract;
  if constexpr (kOperator == Operator::kMultiply) return BinaryOperator::kMultiply;
  return static_cast<BinaryOperator>(step.operation);
}

// opOperate of two numbers of one kind, as Operate() computes them.
template <OperandSource kLeft, OperandSource kRight, Operator kOperator, Then kThen>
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
    stack.Push().SetInteger(result);
  } else {
    double result = 0;
    if (!ComputeReal(op, left->real, right->real, result)) [[unlikely]]
      return Unfuse(loop, step);
    stack.Drop(kCount);
    stack.Push().SetReal(result);
  }
  return RunNext<kThen>(loop, step + 1);
}

// opLoad of a local as a copy, as Copy() makes it of a number.
template <Then kThen>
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
  return RunNext<kThen>(loop, step + 1);
}

// opLoad of a local as an argument, as PushLocal() does it, whatever the local holds.
template <Then kThen>
[[gnu::flatten]] Step* PushLocalThen(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  Slot* variable = stack.Local(step->right.index);
  if (!variable || !stack.HasRoom()) [[unlikely]]
    return loop.Defer(step);
  stack.Push().SetLink(*variable);
  return RunNext<kThen>(loop, step + 1);
}

template <typename Number>
[[gnu::always_inline]] inline uint8_t OutcomeOf(Number first, Number second) {
  if (first < second) return kOutcomeLess;
  if (first > second) return kOutcomeGreater;
  return first == second ? kOutcomeEqual : kOutcomeUnordered;
}

// opCompare opCJump of two numbers of one kind, which runs the next step where it does not jump.
template <OperandSource kLeft, OperandSource kRight, Then kThen>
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
                              ? OutcomeOf(left->integer.value, right->integer.value)
                              : OutcomeOf(left->real, right->real);
  stack.Drop(kCount);
  if ((outcome & step->operation) != 0) return loop.TakeJump(step);
  return RunNext<kThen>(loop, step + 1);
}

// Calls choose(source) for the sources that a fused step takes on each side, and gives null for
// any other.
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

template <Then kThen>
StepHandler ChooseOperateThen(const Step& step) {
  return WithNumberSources(step, [&]<typename Left, typename Right>(Left, Right) -> StepHandler {
    switch (static_cast<BinaryOperator>(step.operation)) {
      case BinaryOperator::kAdd:
        return &OperateThen<Left::value, Right::value, Operator::kAdd, kThen>;
      case BinaryOperator::kSubtract:
        return &OperateThen<Left::value, Right::value, Operator::kSubtract, kThen>;
      case BinaryOperator::kMultiply:
        return &OperateThen<Left::value, Right::value, Operator::kMultiply, kThen>;
      default:
        return &OperateThen<Left::value, Right::value, Operator::kOther, kThen>;
    }
  });
}

template <Then kThen>
StepHandler ChooseCompareThen(const Step& step) {
  return WithNumberSources(step, [](auto left, auto right) -> StepHandler {
    return &CompareThen<left(), right(), kThen>;
  });
}

// The fused form of the step, which the next step must be able to follow. Null if there is none.
template <Then kThen>
StepHandler FusedForm(const Step& step) {
  if (step.fallback || step.handler == &Plain) return nullptr;
  if (step.handler == ChooseOperate(step)) return ChooseOperateThen<kThen>(step);
  if (step.handler == ChooseCompareAndJump(step)) return ChooseCompareThen<kThen>(step);
  if (step.right.source != kLocal) return nullptr;
  if (step.handler == ChooseCopy(step)) return &CopyThen<kThen>;
  if (step.handler == ChoosePush(step)) return &PushLocalThen<kThen>;
  return nullptr;
}

bool IsFused(StepHandler handler);

// Whether a step may run the one after it: the call, the return, or a step that runs one of those.
bool MayBeFollowed(const Step& next) {
  return IsCall(next.handler) || next.handler == &ReturnValue || IsFused(next.handler);
}

// The fused forms, which the decoder sets only where the next step fits.
const std::vector<StepHandler>& FusedForms() {
  static const std::vector<StepHandler> forms = [] {
    std::vector<StepHandler> all;
    const auto add_each = [&all]<Then kThen>() {
      for (const OperandSource left : {kLocal, kTemporary}) {
        for (const OperandSource right : {kTemporary, kLocal, kConstant}) {
          Step step{.left = {.source = left}, .right = {.source = right}};
          for (const auto op : {BinaryOperator::kAdd, BinaryOperator::kSubtract,
                                BinaryOperator::kMultiply, BinaryOperator::kModulo}) {
            step.operation = static_cast<uint8_t>(op);
            if (StepHandler handler = ChooseOperateThen<kThen>(step)) all.push_back(handler);
          }
          if (StepHandler handler = ChooseCompareThen<kThen>(step)) all.push_back(handler);
        }
      }
      all.push_back(&CopyThen<kThen>);
      all.push_back(&PushLocalThen<kThen>);
    };
    add_each.template operator()<Then::kNext>();
    add_each.template operator()<Then::kReturn>();
    return all;
  }();
  return forms;
}

bool IsFused(StepHandler handler) { return std::ranges::count(FusedForms(), handler) > 0; }

}  // namespace

void FuseSteps(std::span<Step> trace) {
  // From the end, so that a step may run one that runs the next in turn.
  for (size_t index = trace.size() - 1; index-- > 0;) {
    Step& step = trace[index];
    const Step& next = trace[index + 1];
    if (!MayBeFollowed(next)) continue;
    const StepHandler fused = next.handler == &ReturnValue ? FusedForm<Then::kReturn>(step)
                                                           : FusedForm<Then::kNext>(step);
    if (!fused) continue;
    step.fallback = step.handler;
    step.handler = fused;
  }
}

}  // namespace pimora::steps
