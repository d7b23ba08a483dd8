// Binary operators, assignments and comparisons on numbers.
#include <cassert>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/math/rounding.h"
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {
namespace {

using enum OperandSource;

// A variable or element on the left that is not simply there may be one that the plain interpreter
// fails to find before it even looks at the right operand, and looking at that can add an element.
// So the right operand waits until the left one is known.
template <OperandSource kLeft>
[[gnu::always_inline]] inline bool IsMissing(ValueView left) {
  return (kLeft == kLocal || kLeft == kStored) && left.type == ValueView::kNothing;
}

// The commonest operators get handlers of their own. The others are read from the step.
enum class Operation { kAdd, kSubtract, kMultiply, kOther, kAssign };

template <Operation kOperation>
BinaryOperator OperatorOf(const Step& step) {
  if (kOperation == Operation::kAdd) return BinaryOperator::kAdd;
  if (kOperation == Operation::kSubtract) return BinaryOperator::kSubtract;
  if (kOperation == Operation::kMultiply) return BinaryOperator::kMultiply;
  return static_cast<BinaryOperator>(step.operation);
}

template <typename Choose>
StepHandler WithOperator(const Step& step, Choose choose) {
  switch (static_cast<BinaryOperator>(step.operation)) {
    case BinaryOperator::kAdd:
      return choose(std::integral_constant<Operation, Operation::kAdd>());
    case BinaryOperator::kSubtract:
      return choose(std::integral_constant<Operation, Operation::kSubtract>());
    case BinaryOperator::kMultiply:
      return choose(std::integral_constant<Operation, Operation::kMultiply>());
    case BinaryOperator::kLogicalAnd:
    case BinaryOperator::kLogicalOr:
      return &Plain;  // They change the left operand's width.
    default:
      return choose(std::integral_constant<Operation, Operation::kOther>());
  }
}

template <OperandSource kLeft, OperandSource kRight, Operation kOperation, NumberKind kKind,
          bool kMembers, bool kPaired = false>
Step* QuickOperate(FastLoop& loop, Step* step);

// Whether both operands may be elements of a packed Array, which may be the same one by the same
// key.
template <OperandSource kLeft, OperandSource kRight, NumberKind kKind, bool kMembers>
constexpr bool kMayPair =
    kLeft == kStored&& kRight == kStored&& kKind == NumberKind::kInteger && !kMembers;

// Has the step run quickened(kPaired), where kPaired says whether its two operands are elements
// under one container variable and one key variable, or members of one instance variable, which a
// step never stops being: the handler then finds them at once, through PackedPairAt() or
// MemberPairAt().
// kOneElement: the handler also takes IsOneGlobalElement() operands as paired.
template <OperandSource kLeft, OperandSource kRight, NumberKind kKind, bool kMembers,
          bool kOneElement = false, typename Choose>
[[gnu::always_inline]] inline void QuickenPairedOrNot(Step& step, Choose quickened) {
  if constexpr (kMayPair<kLeft, kRight, kKind, kMembers>) {
    if (AreOfOneContainerAndKey(step.left, step.right)) {
      Quicken(step, quickened(std::true_type()));
      return;
    }
  }
  if constexpr (kMembers && kLeft == kStored && kRight == kStored) {
    if (AreMembersOfOne(step.left, step.right) ||
        (kOneElement && IsOneGlobalElement(step.left, step.right))) {
      Quicken(step, quickened(std::true_type()));
      return;
    }
  }
  Quicken(step, quickened(std::false_type()));
}

// The two members of one instance, as MemberAt() finds each, where AreMembersOfOne().
template <NumberKind kKind>
[[gnu::always_inline]] inline std::pair<NumberOf<kKind>*, NumberOf<kKind>*> MemberPairAt(
    ShadowStack& stack, const Operand& left, const Operand& right) {
  const Members members = MembersOf(stack, left);
  return {NumberInObject<kKind>(members.At(left)), NumberInObject<kKind>(members.At(right))};
}

template <OperandSource kLeft, OperandSource kRight, Operation kOperation, NumberKind kKind,
          bool kMembers>
[[gnu::noinline]] void QuickenOperate(ShadowStack& stack, Step& step) {
  constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);
  if (Fits<kLeft, kRight, kKind, Role::kValue, kMembers>(stack, step, kCount - 1)) {
    QuickenPairedOrNot<kLeft, kRight, kKind, kMembers, true>(step, []<typename Paired>(Paired) {
      return &QuickOperate<kLeft, kRight, kOperation, kKind, kMembers, Paired::value>;
    });
  } else {
    NoteMissedQuickening<kLeft, kRight>(step);
  }
}

template <OperandSource kLeft, OperandSource kRight, Operation kOperation, bool kMembers = false>
[[gnu::flatten]] Step* Operate(FastLoop& loop, Step* step) {
  constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);
  ShadowStack& stack = loop.Stack();
  if (!CanReplace(stack, kCount)) return loop.Defer(step);
  const ValueView left = ViewOperand<kLeft>(loop, *step, step->left, kCount - 1);
  if (IsMissing<kLeft>(left)) return loop.Defer(step);
  const ValueView right = ViewOperand<kRight>(loop, *step, step->right);
  const BinaryOperator op = OperatorOf<kOperation>(*step);

  if (left.IsInteger() && right.IsInteger()) {
    if (step->quickenings < kMaxQuickenings) [[unlikely]]
      QuickenOperate<kLeft, kRight, kOperation, NumberKind::kInteger, kMembers>(stack, *step);
    // A variable is computed at full width, but a temporary keeps its own.
    const bool is_narrow = kLeft == kTemporary && left.integer->mask != kInt64Mask &&
                           !stack.Top(kCount - 1).IsReference();
    int64_t result = 0;
    if (is_narrow || !ComputeInteger(op, left.integer->value, right.integer->value, result) ||
        !stack.TryPop(kCount)) [[unlikely]] {
      return loop.Defer(step);
    }
    stack.Push().SetInteger(result);
    return loop.Proceed(step->Next());
  }
  if (!left.IsNumber() || !right.IsNumber()) return OperateOnObjects(loop, step, left, right);
  if (step->quickenings < kMaxQuickenings && left.IsReal() && right.IsReal()) [[unlikely]]
    QuickenOperate<kLeft, kRight, kOperation, NumberKind::kReal, kMembers>(stack, *step);

  double result = 0;
  if (!ComputeReal(op, left.ToReal(), right.ToReal(), result) || !stack.TryPop(kCount))
      [[unlikely]] {
    return loop.Defer(step);
  }
  stack.Push().SetReal(result);
  return loop.Proceed(step->Next());
}

// The two operands of a quickened step that reads both, `count` of them temporaries, as the check
// finds them: null where it does not.
template <OperandSource kLeft, OperandSource kRight, NumberKind kKind, bool kMembers, bool kPaired>
[[gnu::always_inline]] inline auto QuickOperands(ShadowStack& stack, Step& step, int count) {
  using Number = const NumberOf<kKind>*;
  if constexpr (kPaired && kMembers) {
    // IsOneGlobalElement(): the one element that both operands name, found once.
    if (step.left.path == Operand::Path::kElementOfGlobal) [[unlikely]] {
      const Number number = GlobalNumber<kKind>(stack, step.left);
      return std::pair<Number, Number>(number, number);
    }
    return std::pair<Number, Number>(MemberPairAt<kKind>(stack, step.left, step.right));
  } else if constexpr (kPaired) {
    const PackedPair pair = PackedPairAt(stack, step.left, step.right);
    return std::pair<Number, Number>(pair.left, pair.right);
  }
  const auto* left =
      NumberOperand<kLeft, kKind, Role::kValue, kMembers>(stack, step, step.left, count - 1);
  const auto* right =
      NumberOperand<kRight, kKind, Role::kValue, kMembers>(stack, step, step.right, 0);
  return std::pair<Number, Number>(left, right);
}

// Operate() for operands that are both of the kind, as the check finds them.
template <OperandSource kLeft, OperandSource kRight, Operation kOperation, NumberKind kKind,
          bool kMembers, bool kPaired>
[[gnu::flatten]] Step* QuickOperate(FastLoop& loop, Step* step) {
  constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);
  constexpr StepHandler kGeneral = &Operate<kLeft, kRight, kOperation, kMembers>;
  ShadowStack& stack = loop.Stack();
  if (!CanReplace(stack, kCount)) [[unlikely]]
    return RunGenerally<kGeneral>(loop, step);
  const auto [left, right] =
      QuickOperands<kLeft, kRight, kKind, kMembers, kPaired>(stack, *step, kCount);
  if (!left || !right) [[unlikely]]
    return Unquicken<kGeneral>(loop, step);
  const BinaryOperator op = OperatorOf<kOperation>(*step);

  if constexpr (kKind == NumberKind::kInteger) {
    // A narrow temporary keeps its width, which the general handler leaves to the interpreter.
    const bool is_narrow = kLeft == kTemporary && left->mask != kInt64Mask &&
                           stack.Top(kCount - 1).kind == Slot::Kind::kInteger;
    int64_t result = 0;
    if (is_narrow || !ComputeInteger(op, left->value, right->value, result)) [[unlikely]]
      return RunGenerally<kGeneral>(loop, step);
    stack.Drop(kCount);
    stack.Push().SetInteger(result);
  } else {
    double result = 0;
    if (!ComputeReal(op, *left, *right, result)) [[unlikely]]
      return RunGenerally<kGeneral>(loop, step);
    stack.Drop(kCount);
    stack.Push().SetReal(result);
  }
  return loop.Proceed(step->Next());
}

// A destination that stays on the stack may be the variable that has just been declared.
template <OperandSource kLeft, OperandSource kRight, bool kKeeps>
bool HasStoreOperands(ShadowStack& stack) {
  if (!kKeeps) return stack.HasTemporaries(TemporariesOf(kLeft) + TemporariesOf(kRight));
  return stack.HasTemporaries(TemporariesOf(kRight)) &&
         stack.HasValuesInFrame(TemporariesOf(kRight) + 1);
}

// How a quickened store meets its destination.
template <OperandSource kLeft, bool kKeeps>
constexpr Role kDestinationRole = kKeeps ? Role::kKept : Role::kDestination;

template <OperandSource kLeft, OperandSource kRight, Operation kOperation, bool kKeeps,
          NumberKind kKind, bool kMembers, bool kPaired = false>
Step* QuickStore(FastLoop& loop, Step* step);

template <OperandSource kLeft, OperandSource kRight, Operation kOperation, bool kKeeps,
          NumberKind kKind, bool kMembers>
[[gnu::noinline]] void QuickenStore(ShadowStack& stack, Step& step) {
  constexpr Role kRole = kDestinationRole<kLeft, kKeeps>;
  if (Fits<kLeft, kRight, kKind, kRole, kMembers>(stack, step, TemporariesOf(kRight))) {
    QuickenPairedOrNot<kLeft, kRight, kKind, kMembers>(step, []<typename Paired>(Paired) {
      return &QuickStore<kLeft, kRight, kOperation, kKeeps, kKind, kMembers, Paired::value>;
    });
  } else {
    NoteMissedQuickening<kLeft, kRight>(step);
  }
}

// `array += number` where the variable is an Array and the number a constant: see QuickAppend().
// A variable or an element on the right is copied by an instruction of its own, which keeps the
// step from having it as its operand.
template <OperandSource kLeft, OperandSource kRight, Operation kOperation, bool kKeeps>
constexpr bool kMayAppend =
    kLeft == kLocal&& kRight == kConstant&& kOperation == Operation::kAdd && !kKeeps;

template <OperandSource kRight>
Step* QuickAppend(FastLoop& loop, Step* step);
template <OperandSource kRight>
[[gnu::noinline]] void QuickenAppend(ShadowStack& stack, Step& step);

template <OperandSource kLeft, OperandSource kRight, Operation kOperation, bool kKeeps,
          bool kMembers = false>
[[gnu::flatten]] Step* Store(FastLoop& loop, Step* step) {
  constexpr int kCount = (kKeeps ? 0 : TemporariesOf(kLeft)) + TemporariesOf(kRight);
  constexpr bool kCompound = kOperation != Operation::kAssign;
  ShadowStack& stack = loop.Stack();
  if ((kKeeps || kCount > 0) && !HasStoreOperands<kLeft, kRight, kKeeps>(stack)) {
    return loop.Defer(step);
  }
  const ValueView left = ViewOperand<kLeft>(loop, *step, step->left, TemporariesOf(kRight));
  if (IsMissing<kLeft>(left)) return loop.Defer(step);
  // A Reference declared just now: BindDeclaredReference() follows the source under the lock where
  // another thread may rebind a Reference on its way, so it is not followed here.
  if (kLeft == kTemporary && kKeeps && left.type == ValueView::kNothing) [[unlikely]]
    return StoreToObject(loop, step, left, ValueView());
  const ValueView right = ViewOperand<kRight>(loop, *step, step->right);
  const BinaryOperator op = OperatorOf<kOperation>(*step);
  // Popping comes before the write, and so must not end the destination itself.
  const bool can_write = kKeeps || kLeft != kTemporary || stack.Top(kCount - 1).IsReference();

  if (left.IsInteger() && (right.IsInteger() || (!kCompound && right.IsReal()))) {
    if (step->quickenings < kMaxQuickenings && right.IsInteger()) [[unlikely]]
      QuickenStore<kLeft, kRight, kOperation, kKeeps, NumberKind::kInteger, kMembers>(stack, *step);
    int64_t result = right.IsInteger() ? right.integer->value : RoundDoubleToInt64(*right.real);
    if ((kCompound && !ComputeInteger(op, left.integer->value, result, result)) || !can_write ||
        !stack.TryPop(kCount)) [[unlikely]] {
      return loop.Defer(step);
    }
    StoreInteger(*left.integer, result);
    return loop.Proceed(step->Next());
  }
  if (!left.IsReal() || !right.IsNumber()) {
    if constexpr (kMayAppend<kLeft, kRight, kOperation, kKeeps>) {
      if (step->quickenings < kMaxQuickenings && left.type == TypeCode::kArray && right.IsInteger())
          [[unlikely]]
        QuickenAppend<kRight>(stack, *step);
    }
    return StoreToObject(loop, step, left, right);
  }
  if (step->quickenings < kMaxQuickenings && right.IsReal()) [[unlikely]]
    QuickenStore<kLeft, kRight, kOperation, kKeeps, NumberKind::kReal, kMembers>(stack, *step);

  double result = right.ToReal();
  if ((kCompound && !ComputeReal(op, *left.real, result, result)) || !can_write ||
      !stack.TryPop(kCount)) [[unlikely]] {
    return loop.Defer(step);
  }
  *left.real = result;
  return loop.Proceed(step->Next());
}

// The destination and the value of a quickened store, as the check finds them: null where it does
// not.
template <OperandSource kLeft, OperandSource kRight, bool kKeeps, NumberKind kKind, bool kMembers,
          bool kPaired>
[[gnu::always_inline]] inline auto QuickStoreOperands(ShadowStack& stack, Step& step) {
  using Destination = NumberOf<kKind>*;
  using Value = const NumberOf<kKind>*;
  if constexpr (kPaired && kMembers) {
    return std::pair<Destination, Value>(MemberPairAt<kKind>(stack, step.left, step.right));
  } else if constexpr (kPaired) {
    const PackedPair pair = PackedPairAt(stack, step.left, step.right);
    return std::pair<Destination, Value>(pair.left, pair.right);
  }
  Destination left = NumberOperand<kLeft, kKind, kDestinationRole<kLeft, kKeeps>, kMembers>(
      stack, step, step.left, TemporariesOf(kRight));
  Value right = NumberOperand<kRight, kKind, Role::kValue, kMembers>(stack, step, step.right, 0);
  return std::pair<Destination, Value>(left, right);
}

// Where the check of QuickStore() has failed. A destination that the plain interpreter has just
// pushed is an object until the next time, as after an element that it had to make: that time
// the general handler stores without a switch, so that filling an Array uses up no change of
// handler.
template <OperandSource kLeft, OperandSource kRight, StepHandler kGeneral>
[[gnu::noinline]] Step* MissStore(FastLoop& loop, Step* step) {
  if constexpr (kLeft == kTemporary) {
    ShadowStack& stack = loop.Stack();
    constexpr int kDepth = TemporariesOf(kRight);
    if (stack.HasTemporaries(kDepth + 1) && stack.Top(kDepth).kind == Slot::Kind::kObject) {
      return kGeneral(loop, step);
    }
  }
  return Unquicken<kGeneral>(loop, step);
}

// Store() for a destination and a value that are both of the kind. What the destination leads to
// outlives the popping, since the check accepts no slot that owns its number.
template <OperandSource kLeft, OperandSource kRight, Operation kOperation, bool kKeeps,
          NumberKind kKind, bool kMembers, bool kPaired>
[[gnu::flatten]] Step* QuickStore(FastLoop& loop, Step* step) {
  constexpr int kCount = (kKeeps ? 0 : TemporariesOf(kLeft)) + TemporariesOf(kRight);
  constexpr bool kCompound = kOperation != Operation::kAssign;
  constexpr StepHandler kGeneral = &Store<kLeft, kRight, kOperation, kKeeps, kMembers>;
  ShadowStack& stack = loop.Stack();
  if ((kKeeps || kCount > 0) && !HasStoreOperands<kLeft, kRight, kKeeps>(stack)) [[unlikely]]
    return RunGenerally<kGeneral>(loop, step);
  const auto [left, right] =
      QuickStoreOperands<kLeft, kRight, kKeeps, kKind, kMembers, kPaired>(stack, *step);
  if (!left || !right) [[unlikely]]
    return MissStore<kLeft, kRight, kGeneral>(loop, step);
  const BinaryOperator op = OperatorOf<kOperation>(*step);

  if constexpr (kKind == NumberKind::kInteger) {
    int64_t result = right->value;
    if (kCompound && !ComputeInteger(op, left->value, result, result)) [[unlikely]]
      return RunGenerally<kGeneral>(loop, step);
    stack.Drop(kCount);
    StoreInteger(*left, result);
  } else {
    double result = *right;
    if (kCompound && !ComputeReal(op, *left, result, result)) [[unlikely]]
      return RunGenerally<kGeneral>(loop, step);
    stack.Drop(kCount);
    *left = result;
  }
  return loop.Proceed(step->Next());
}

// The Array that the variable is or leads to, as Store() finds it. It may be of a class built on
// the Array, which never packs: whoever appends asks whether it is packed.
[[gnu::always_inline]] inline RTMArray* ArrayIn(ShadowStack& stack, uint32_t index) {
  if (!stack.HasLocal(index)) return nullptr;
  const ValueView view = ViewOf(stack.LocalAt(index));
  if (view.type != TypeCode::kArray) return nullptr;
  return static_cast<RTMArray*>(view.object);
}

// Store() of an Integer added to a variable that is a packed Array, as StoreToObject() does it:
// the number is appended as a cell, with its own mask. The value is no object, so it ends quietly.
// A new chunk, and an empty Array that may start packing, as a new one does each time that its
// function runs, are left to the general handler, without a switch; an Array that keeps objects
// switches back to it.
template <OperandSource kRight>
[[gnu::flatten]] Step* QuickAppend(FastLoop& loop, Step* step) {
  constexpr StepHandler kGeneral = &Store<kLocal, kRight, Operation::kAdd, false>;
  constexpr int kCount = TemporariesOf(kRight);
  ShadowStack& stack = loop.Stack();
  if (kCount > 0 && !stack.HasTemporaries(kCount)) [[unlikely]]
    return RunGenerally<kGeneral>(loop, step);
  RTMArray* array = ArrayIn(stack, step->left.index);
  const IntegerCell* number =
      NumberOperand<kRight, NumberKind::kInteger>(stack, *step, step->right, 0);
  if (!array || !number) [[unlikely]]
    return Unquicken<kGeneral>(loop, step);
  if (!array->TryAppendPackedInPlace(*number)) [[unlikely]] {
    const ValueList* objects = array->UnpackedElements();
    if (objects && !objects->empty()) return Unquicken<kGeneral>(loop, step);
    return RunGenerally<kGeneral>(loop, step);
  }
  stack.Drop(kCount);
  return loop.Proceed(step->Next());
}

template <OperandSource kRight>
[[gnu::noinline]] void QuickenAppend(ShadowStack& stack, Step& step) {
  if (step.constant.kind != Slot::Kind::kInteger) return;
  const RTMArray* array = ArrayIn(stack, step.left.index);
  if (array && array->PackedElements() &&
      NumberOperand<kRight, NumberKind::kInteger>(stack, step, step.right, 0)) {
    Quicken(step, &QuickAppend<kRight>);
  }
}

template <Operation kOperation>
StepHandler ChooseStoreWith(const Step& step) {
  if (step.keeps_result) {
    return WithSource(step.right, [&]<typename Right>(Right) -> StepHandler {
      return WithMembers<kTemporary, Right::value>(step, []<typename Members>(Members) {
        return &Store<kTemporary, Right::value, kOperation, true, Members::value>;
      });
    });
  }
  return WithSources(step, [&]<typename Left, typename Right>(Left, Right) -> StepHandler {
    return WithMembers<Left::value, Right::value>(step, []<typename Members>(Members) {
      return &Store<Left::value, Right::value, kOperation, false, Members::value>;
    });
  });
}

// Calls choose(std::integral_constant<uint8_t, relation>) for the step's relation, or for
// kAnyRelation where it admits every ordered outcome or none.
template <typename Choose>
[[gnu::always_inline]] inline StepHandler WithRelation(const Step& step, Choose choose) {
  using std::integral_constant;
  switch (step.operation & kOrderedOutcomes) {
    case kOutcomeLess:
      return choose(integral_constant<uint8_t, kOutcomeLess>());
    case kOutcomeLess | kOutcomeEqual:
      return choose(integral_constant<uint8_t, kOutcomeLess | kOutcomeEqual>());
    case kOutcomeEqual:
      return choose(integral_constant<uint8_t, kOutcomeEqual>());
    case kOutcomeLess | kOutcomeGreater:
      return choose(integral_constant<uint8_t, kOutcomeLess | kOutcomeGreater>());
    case kOutcomeEqual | kOutcomeGreater:
      return choose(integral_constant<uint8_t, kOutcomeEqual | kOutcomeGreater>());
    case kOutcomeGreater:
      return choose(integral_constant<uint8_t, kOutcomeGreater>());
    default:
      return choose(integral_constant<uint8_t, kAnyRelation>());
  }
}

template <OperandSource kLeft, OperandSource kRight, bool kJumps, NumberKind kKind, bool kMembers,
          bool kPaired = false, uint8_t kRelation = kAnyRelation>
Step* QuickCompare(FastLoop& loop, Step* step);

template <OperandSource kLeft, OperandSource kRight, bool kJumps, bool kMembers>
[[gnu::noinline]] void QuickenCompare(ShadowStack& stack, Step& step, ValueView left,
                                      ValueView right) {
  constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);
  const auto fits = [&]<NumberKind kKind>() {
    return Fits<kLeft, kRight, kKind, Role::kValue, kMembers>(stack, step, kCount - 1);
  };
  if (left.IsInteger() && right.IsInteger() && fits.template operator()<NumberKind::kInteger>()) {
    QuickenPairedOrNot<kLeft, kRight, NumberKind::kInteger, kMembers>(
        step, [&]<typename Paired>(Paired) {
          return WithRelation(step, []<typename Relation>(Relation) {
            return &QuickCompare<kLeft, kRight, kJumps, NumberKind::kInteger, kMembers,
                                 Paired::value, Relation::value>;
          });
        });
  } else if (left.IsReal() && right.IsReal() && fits.template operator()<NumberKind::kReal>()) {
    Quicken(step, &QuickCompare<kLeft, kRight, kJumps, NumberKind::kReal, kMembers>);
  } else {
    NoteMissedQuickening<kLeft, kRight>(step);
  }
}

template <OperandSource kLeft, OperandSource kRight, bool kJumps, bool kMembers = false>
[[gnu::flatten]] Step* Compare(FastLoop& loop, Step* step) {
  constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);
  ShadowStack& stack = loop.Stack();
  if ((kCount > 0 || !kJumps) && !CanReplace(stack, kCount)) return loop.Defer(step);
  const ValueView left = ViewOperand<kLeft>(loop, *step, step->left, kCount - 1);
  if (IsMissing<kLeft>(left)) return loop.Defer(step);
  const ValueView right = ViewOperand<kRight>(loop, *step, step->right);
  if (step->quickenings < kMaxQuickenings) [[unlikely]]
    QuickenCompare<kLeft, kRight, kJumps, kMembers>(stack, *step, left, right);
  const uint8_t outcome = OutcomeOf(left, right);
  if (outcome == 0 || !stack.TryPop(kCount)) [[unlikely]]
    return loop.Defer(step);

  const bool holds = (outcome & step->operation) != 0;
  if (kJumps) return holds ? loop.TakeJump(step) : loop.Proceed(step->Next());
  stack.Push().SetInteger(ScriptTruth(holds));
  return loop.Proceed(step->Next());
}

// Compare() for operands that are both of the kind.
template <OperandSource kLeft, OperandSource kRight, bool kJumps, NumberKind kKind, bool kMembers,
          bool kPaired, uint8_t kRelation>
[[gnu::flatten]] Step* QuickCompare(FastLoop& loop, Step* step) {
  constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);
  constexpr StepHandler kGeneral = &Compare<kLeft, kRight, kJumps, kMembers>;
  ShadowStack& stack = loop.Stack();
  if ((kCount > 0 || !kJumps) && !CanReplace(stack, kCount)) [[unlikely]]
    return RunGenerally<kGeneral>(loop, step);
  const auto [left, right] =
      QuickOperands<kLeft, kRight, kKind, kMembers, kPaired>(stack, *step, kCount);
  if (!left || !right) [[unlikely]]
    return Unquicken<kGeneral>(loop, step);

  bool holds = false;
  if constexpr (kKind == NumberKind::kInteger) {
    holds = HoldsBetween<kRelation>(*step, left->value, right->value);
  } else {
    holds = (OutcomeOfNumbers(*left, *right) & step->operation) != 0;
  }
  stack.Drop(kCount);
  if (kJumps) return holds ? loop.TakeJump(step) : loop.Proceed(step->Next());
  stack.Push().SetInteger(ScriptTruth(holds));
  return loop.Proceed(step->Next());
}

}  // namespace

StepHandler ChooseOperate(const Step& step) {
  return WithOperator(step, [&]<typename Op>(Op) {
    return WithSources(step, [&]<typename Left, typename Right>(Left, Right) -> StepHandler {
      return WithMembers<Left::value, Right::value>(step, []<typename Members>(Members) {
        return &Operate<Left::value, Right::value, Op::value, Members::value>;
      });
    });
  });
}

StepHandler ChooseStore(const Step& step) {
  if (step.operation == kPlainAssignment) return ChooseStoreWith<Operation::kAssign>(step);
  return WithOperator(step, [&](auto operation) { return ChooseStoreWith<operation()>(step); });
}

template <bool kJumps>
StepHandler ChooseCompareWith(const Step& step) {
  return WithSources(step, [&]<typename Left, typename Right>(Left, Right) -> StepHandler {
    return WithMembers<Left::value, Right::value>(step, []<typename Members>(Members) {
      return &Compare<Left::value, Right::value, kJumps, Members::value>;
    });
  });
}

bool IsKeptAssignmentOfOperand(const Step& step) {
  if (!step.keeps_result || step.operation != kPlainAssignment || step.right.source == kTemporary) {
    return false;
  }
  const StepHandler store = step.handler == &BindElement ? step.fallback : step.handler;
  return store == ChooseStore(step);
}

bool IsKeptAssignmentOfTemporary(const Step& step) {
  return step.handler == &Store<kTemporary, kTemporary, Operation::kAssign, true>;
}

bool IsGeneralSumOfTemporaries(const Step& step) {
  return step.handler == &Operate<kTemporary, kTemporary, Operation::kAdd>;
}

const RTMString* ComparedText(FastLoop& loop, Step& step) {
  ValueView text;
  if (step.handler == &Compare<kTemporary, kConstant, true> ||
      step.handler == &Compare<kTemporary, kConstant, false>) {
    text = ViewOf(step.constant);
  } else if (step.handler == &Compare<kTemporary, kLocal, true> ||
             step.handler == &Compare<kTemporary, kLocal, false>) {
    text = ViewOperand<kLocal>(loop, step, step.right);
  }
  return text.IsString() ? static_cast<const RTMString*>(text.object) : nullptr;
}

Step* EndComparison(FastLoop& loop, Step* step, uint8_t outcome) {
  const bool holds = (outcome & step->operation) != 0;
  if (step->handler == &Compare<kTemporary, kConstant, true> ||
      step->handler == &Compare<kTemporary, kLocal, true>) {
    return holds ? loop.TakeJump(step) : loop.Proceed(step->Next());
  }
  loop.Stack().Push().SetInteger(ScriptTruth(holds));
  return loop.Proceed(step->Next());
}

StepHandler ChooseCompare(const Step& step) { return ChooseCompareWith<false>(step); }

StepHandler ChooseCompareAndJump(const Step& step) { return ChooseCompareWith<true>(step); }

}  // namespace pimora::steps
