// The end of a pass through a counted loop, as one step. A For loop whose counter and bound are
// Integer variables or constants ends each pass with four steps: the opLeave of the pass's block,
// the counter's step (`i += 1`, `j += i`), its test, and, when the loop goes on, the opEnter of the
// next pass. A bound of the form `count - 1` or `count + 1` adds two steps before the test, which
// push the counter and compute the bound; a loop over the elements of an Array, whose bound is
// `sizeof(array)`, adds three, which push the counter and the Array and count its elements, and
// one more for `sizeof(array) - 1` or `sizeof(array) + 1`, which computes the bound. A bound may
// also be a global Integer variable, plus or minus a constant or not, as `To count - 1` is where
// `count` is declared outside every function. Where
// the pass's block is a quiet one (shadow_stack.h), closing it and opening the next one leaves the
// loop's frame record exactly as it was; where it is a virtual frame whose values are no objects,
// as a pass that declares numbers and References has, the next pass's frame is the same record with
// its values dropped, and where some of them are objects that end quietly (a declared Reference
// that has become one, a String), they are released first, as the opLeave would release them.
// Either way the opLeave's step does all of it and goes on after the opEnter.
// The other steps stay where they are, as the general way for whatever this step does not know.
//
// The step changes nothing until it knows that it can do the whole of its work, but for releasing
// a declaring pass's values, which is the opLeave's own first work done early: a case given up on
// after that leaves the opLeave's step an emptied block of slots, which it closes as it would have.
// So every case that the step gives up on runs the steps as before. Where the loop leaves (its
// test fails, or the jump finds the run no longer running) the block is closed first, as the
// opLeave would have closed it.
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {
namespace {

using enum OperandSource;

// Where the test finds its bound.
enum class Bound : uint8_t {
  kLocal,      // The test's right operand.
  kConstant,   // The same.
  kSum,        // A local plus or minus an Integer constant, which the two steps before it compute.
  kSizeOf,     // The count of the elements of an Array in a local, which three steps find.
  kSizeOfSum,  // That count plus or minus an Integer constant, which a fourth step computes.
  kGlobal,     // A global variable: the test's right operand.
  kGlobalSum,  // A global variable plus or minus an Integer constant, as for kSum.
};

// The steps after the opLeave's step whose work it does, as the decoder has linked them.
[[gnu::always_inline]] inline Step& AdvanceOf(Step* step) { return *step->Next(); }
[[gnu::always_inline]] inline Step& SumOf(Step* step) { return *step->pass.sum; }
[[gnu::always_inline]] inline Step& TestOf(Step* step) { return *step->pass.test; }
[[gnu::always_inline]] inline Step& ArrayPushOf(Step* step) { return *step->pass.array; }
// The first step of the next pass, after its opEnter, which LinkPass() has found.
[[gnu::always_inline]] inline Step* NextPassOf(Step* step) {
  assert(step->target && "a linked pass knows where the next one begins");
  if (!step->target) __builtin_unreachable();
  return step->target;
}

// kFollowsChains: whether the step may call to follow the chain of a Reference object that leads
// to the Array that the bound counts. The step that may not calls nothing but the next step, and so
// saves no registers, and hands such a bound to the one that may.
// kRelation: the relation of the counter to the bound under which the next pass begins, as
// HoldsBetween() tests it.
template <OperandSource kStep, Bound kBound, bool kDeclares, uint8_t kRelation,
          bool kFollowsChains = false>
Step* EndPass(FastLoop& loop, Step* step);

// Apart, so that it stays out of the step that may not call.
template <OperandSource kStep, Bound kBound, bool kDeclares, uint8_t kRelation>
[[gnu::noinline]] Step* EndPassFollowingChains(FastLoop& loop, Step* step) {
  return EndPass<kStep, kBound, kDeclares, kRelation, true>(loop, step);
}

// Calls choose(std::integral_constant<uint8_t, relation>) for the relations that counted loops
// test, `i <= bound` and `i < bound`, and for kAnyRelation otherwise.
template <typename Choose>
StepHandler WithPassRelation(const Step& test, Choose choose) {
  using std::integral_constant;
  switch (test.operation & kOrderedOutcomes) {
    case kOutcomeLess | kOutcomeEqual:
      return choose(integral_constant<uint8_t, kOutcomeLess | kOutcomeEqual>());
    case kOutcomeLess:
      return choose(integral_constant<uint8_t, kOutcomeLess>());
    default:
      return choose(integral_constant<uint8_t, kAnyRelation>());
  }
}

// The handler of the step that ends such a pass.
template <OperandSource kStep, Bound kBound, bool kDeclares>
StepHandler ChooseEndPass(const Step& test) {
  return WithPassRelation(test, []<typename Relation>(Relation) {
    return &EndPass<kStep, kBound, kDeclares, Relation::value>;
  });
}

// What the counter's step adds, wrapping.
inline uint64_t WrappingIncrement(const Step& advance, const IntegerCell& by) {
  const auto increment = static_cast<uint64_t>(by.value);
  return Adds(advance) ? increment : uint64_t{0} - increment;
}

// The step's handler until it first runs: finds the step after the opEnter that the test jumps back
// to, and whether the pass's block declares, and hands the step to EndPass(). A pass that declares
// reopens its block under the opEnter's name, which the step keeps. A loop whose block is entered
// otherwise keeps its steps for good.
template <OperandSource kStep, Bound kBound>
[[gnu::noinline]] Step* LinkPass(FastLoop& loop, Step* step) {
  Step* entry = loop.Code().StepAt(TestOf(step).target_address);
  if (entry->handler == &Enter) {
    step->handler = ChooseEndPass<kStep, kBound, false>(TestOf(step));
  } else if (entry->handler == &EnterDeclaring) {
    step->handler = ChooseEndPass<kStep, kBound, true>(TestOf(step));
  } else {
    step->handler = &Leave;
    return Leave(loop, step);
  }
  step->variable.name = entry->variable.name;
  step->target = entry->Next();
  if constexpr (kStep == kConstant) {
    const Step& advance = AdvanceOf(step);
    step->constant.SetInteger(
        static_cast<int64_t>(WrappingIncrement(advance, advance.constant.integer)));
  }
  return step->handler(loop, step);
}

// Whether the pass's block may be left and entered again by this step.
template <bool kDeclares>
[[gnu::always_inline]] inline bool CanRepeatPass(const ShadowStack& stack) {
  if constexpr (kDeclares) {
    return stack.IsInNestedBlockOfSlots();
  } else {
    return stack.IsInEmptyQuietBlock();
  }
}

// A pass that declares may hold objects that end quietly, as a declared Reference that a `::=`
// has made real does: they are released first, as the opLeave would release them, which leaves a
// block of slots. False, having changed nothing, where any of them would not end quietly.
bool ReleasePassValues(ShadowStack& stack) {
  if (!stack.IsInNestedVirtualBlock()) return false;
  const size_t base = stack.FrameBase();
  if (!stack.TryPopFrom(base) && !stack.TryPopVariablesFrom(base)) return false;
  assert(stack.IsInNestedBlockOfSlots() && "a nested block whose values are popped holds slots");
  return true;
}

// The floor below which a variable that the step reads must lie, since closing the block would end
// any above it; null where the block holds no variables.
template <bool kDeclares>
[[gnu::always_inline]] inline const Slot* FloorOfPass(const ShadowStack& stack) {
  if constexpr (kDeclares) {
    return stack.FloorBelowInnermostFrame();
  } else {
    return nullptr;
  }
}

// For an operand that the decoder has found to come from kSource.
template <bool kDeclares, OperandSource kSource>
[[gnu::always_inline]] inline bool OutlivesPass(const ShadowStack& stack, const Operand& operand,
                                                const Slot* floor) {
  return !kDeclares || kSource != kLocal || stack.IsLocalBelow(operand.index, floor);
}

// A pass that declares may hold objects that do not end quietly, as an instance with a destructor,
// every time, and then keeps its steps once it has failed kMaxQuickenings times. Frames that have
// become real, as any host call or a load makes them, are no sign of that and do not count.
template <bool kDeclares>
[[gnu::noinline]] Step* GiveUpPass(FastLoop& loop, Step* step) {
  if (kDeclares && loop.Stack().IsInNestedVirtualBlock() &&
      ++step->quickenings >= kMaxQuickenings) {
    step->handler = &Leave;
  }
  return Leave(loop, step);
}

// Apart, as the release calls, so that the step that may not call saves no registers for it.
template <OperandSource kStep, Bound kBound, bool kDeclares, bool kFollowsChains>
[[gnu::noinline]] Step* ReleaseAndEndPass(FastLoop& loop, Step* step) {
  if (!ReleasePassValues(loop.Stack())) return GiveUpPass<kDeclares>(loop, step);
  return EndPass<kStep, kBound, kDeclares, kFollowsChains>(loop, step);
}

// An Integer operand of the counter's step, as NumberOperand() finds it. Where the pass declares,
// OutlivesPass() has found a local below a floor that lies below the running call's own, and so
// among its variables already.
template <bool kDeclares, OperandSource kSource>
[[gnu::always_inline]] inline IntegerCell* IntegerOfPass(ShadowStack& stack, Step& advance,
                                                         const Operand& operand) {
  if constexpr (kDeclares && kSource == kLocal) {
    assert(stack.HasLocal(operand.index) && "a local that outlives the pass is a variable");
    return NumberAt<NumberKind::kInteger, Role::kVariable>(stack.LocalAt(operand.index));
  } else {
    return NumberOperand<kSource, NumberKind::kInteger>(stack, advance, operand, 0);
  }
}

template <bool kDeclares>
[[gnu::always_inline]] inline void ClosePass(ShadowStack& stack) {
  if constexpr (kDeclares) {
    stack.DropNestedBlock();
  } else {
    stack.CloseQuietBlock();
  }
}

// The Integer that the bound is read from: for kSum the local that the constant is added to.
template <Bound kBound>
constexpr bool kCountsElements = kBound == Bound::kSizeOf || kBound == Bound::kSizeOfSum;

template <Bound kBound>
constexpr bool kAddsConstant =
    kBound == Bound::kSum || kBound == Bound::kSizeOfSum || kBound == Bound::kGlobalSum;

template <Bound kBound>
constexpr bool kReadsGlobal = kBound == Bound::kGlobal || kBound == Bound::kGlobalSum;

// Where the bound's operand lies, for OutlivesPass(): a global outlives every pass.
template <Bound kBound>
constexpr OperandSource kBoundSource = kBound == Bound::kConstant ? kConstant
                                       : kReadsGlobal<kBound>     ? kStored
                                                                  : kLocal;

template <Bound kBound>
[[gnu::always_inline]] inline const Operand& BoundOperand(Step* step) {
  if constexpr (kBound == Bound::kSum || kBound == Bound::kGlobalSum) {
    return SumOf(step).left;
  } else if constexpr (kCountsElements<kBound>) {
    return ArrayPushOf(step).right;
  } else {
    return TestOf(step).right;
  }
}

// The count of the Array's elements as SizeOf() gives it, in `count`. False where that step would
// leave it to the plain interpreter, and, unless kFollowsChains, where the Array is reached
// through a Reference object, which `needs_call` then tells.
template <bool kFollowsChains>
[[gnu::always_inline]] inline bool CountElements(ShadowStack& stack, const Operand& operand,
                                                 IntegerCell& count, bool& needs_call) {
  if (!stack.HasLocal(operand.index)) return false;
  const Slot& local = stack.LocalAt(operand.index);
  const RTMObject* value = nullptr;
  if constexpr (kFollowsChains) {
    value = SizedValueOf(local);
  } else {
    value = WholeObjectOf(local);  // Which SizedValueOf() gives, but for a Reference object.
    if (As<RTMReference>(value)) [[unlikely]] {
      needs_call = true;
      return false;
    }
  }
  const bool is_array = value && IsExactly<RTMArray>(*value);
  count = {.value = is_array ? CountOfElements(static_cast<const RTMArray&>(*value)) : -1,
           .mask = kInt64Mask};
  return count.value >= 0;
}

// `count` holds the bound where it is counted rather than read.
template <Bound kBound, bool kFollowsChains>
[[gnu::always_inline]] inline const IntegerCell* FindBound(ShadowStack& stack, Step* step,
                                                           IntegerCell& count, bool& needs_call) {
  if constexpr (kCountsElements<kBound>) {
    const Operand& array = BoundOperand<kBound>(step);
    return CountElements<kFollowsChains>(stack, array, count, needs_call) ? &count : nullptr;
  } else if constexpr (kReadsGlobal<kBound>) {
    const auto position = static_cast<size_t>(BoundOperand<kBound>(step).element);
    return NumberInVariableObject<NumberKind::kInteger>(stack.Global(position));
  } else if constexpr (kBound == Bound::kConstant) {
    Step& test = TestOf(step);
    return NumberOperand<kConstant, NumberKind::kInteger>(stack, test, test.right, 0);
  } else {
    Step& holder = kBound == Bound::kSum ? SumOf(step) : TestOf(step);
    return NumberOperand<kLocal, NumberKind::kInteger>(stack, holder, BoundOperand<kBound>(step),
                                                       0);
  }
}

// Read after the counter's step, which may have changed it, as the steps would read it.
template <Bound kBound>
[[gnu::always_inline]] inline int64_t BoundValue(const IntegerCell& bound, Step* step) {
  if constexpr (kAddsConstant<kBound>) {
    // The operator is kAdd or kSubtract (IsSumWithConstant()), both wrapping.
    const Step& sum = SumOf(step);
    const auto from = static_cast<uint64_t>(bound.value);
    const auto by = static_cast<uint64_t>(sum.constant.integer.value);
    const bool adds = Adds(sum);
    return static_cast<int64_t>(adds ? from + by : from - by);
  } else {
    return bound.value;
  }
}

// What the counter's step adds, as a wrapping sum: its operator is kAdd or kSubtract
// (IsCounterStep()). A constant one LinkPass() has found once, and kept as the step's own constant,
// which a step that ends a pass has no other use for: a field of its own would make every step
// longer than three cache lines.
template <OperandSource kStep>
[[gnu::always_inline]] inline uint64_t Increment(const Step& step, const Step& advance,
                                                 const IntegerCell& by) {
  if constexpr (kStep == kConstant) {
    const auto increment = static_cast<uint64_t>(step.constant.integer.value);
    assert(increment == WrappingIncrement(advance, by) && "found once, as it is now");
    return increment;
  } else {
    return WrappingIncrement(advance, by);
  }
}

template <OperandSource kStep, Bound kBound, bool kDeclares, uint8_t kRelation, bool kFollowsChains>
[[gnu::flatten]] Step* EndPass(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  Step& advance = AdvanceOf(step);
  Step& test = TestOf(step);
  if (!CanRepeatPass<kDeclares>(stack)) [[unlikely]] {
    if constexpr (kDeclares) {
      return ReleaseAndEndPass<kStep, kBound, kDeclares, kFollowsChains>(loop, step);
    } else {
      return GiveUpPass<kDeclares>(loop, step);
    }
  }
  const Slot* const floor = FloorOfPass<kDeclares>(stack);
  if (!OutlivesPass<kDeclares, kLocal>(stack, advance.left, floor) ||
      !OutlivesPass<kDeclares, kStep>(stack, advance.right, floor) ||
      !OutlivesPass<kDeclares, kBoundSource<kBound>>(stack, BoundOperand<kBound>(step), floor))
      [[unlikely]] {
    return GiveUpPass<kDeclares>(loop, step);
  }
  // The test looks at the counter itself (IsLoopTest()).
  IntegerCell* counter = IntegerOfPass<kDeclares, kLocal>(stack, advance, advance.left);
  const IntegerCell* increment = IntegerOfPass<kDeclares, kStep>(stack, advance, advance.right);
  IntegerCell count;
  bool needs_call = false;
  const IntegerCell* bound = FindBound<kBound, kFollowsChains>(stack, step, count, needs_call);
  if constexpr (!kFollowsChains && kCountsElements<kBound>) {
    // Nothing has changed yet.
    if (needs_call) [[unlikely]]
      return EndPassFollowingChains<kStep, kBound, kDeclares, kRelation>(loop, step);
  }
  // A counter narrower than an Integer is left to the counter's own step, which keeps its width.
  if (!counter || !increment || !bound || counter->mask != kInt64Mask) [[unlikely]]
    return Leave(loop, step);

  counter->value = static_cast<int64_t>(static_cast<uint64_t>(counter->value) +
                                        Increment<kStep>(*step, advance, *increment));
  const int64_t first = counter->value;
  const int64_t second = BoundValue<kBound>(*bound, step);

  if (!HoldsBetween<kRelation>(test, first, second)) {
    ClosePass<kDeclares>(stack);
    return loop.Proceed(test.Next());
  }
  if (!loop.IsRunning()) [[unlikely]] {
    ClosePass<kDeclares>(stack);
    return loop.LeaveAt(test.target_address);
  }
  if constexpr (kDeclares) stack.ReopenVirtualBlock(step->variable.name);
  return loop.Proceed(NextPassOf(step));
}

// A constant operand must hold an Integer for EndPass() to read it as one.
bool IsIntegerOperand(const Step& step, const Operand& operand) {
  return operand.source == kLocal ||
         (operand.source == kConstant && step.constant.kind == Slot::Kind::kInteger);
}

// A global variable as a whole, which EndPass() reads as an Integer where it holds one.
bool IsGlobalVariable(const Operand& operand) {
  return operand.source == kStored && operand.path == Operand::Path::kGlobal;
}

// The counter's step: `local += integer` or `local -= integer`, as the decoder made it.
bool IsCounterStep(const Step& step) {
  return !step.keeps_result && step.left.source == kLocal && IsIntegerOperand(step, step.right) &&
         AddsOrSubtracts(step) && step.handler == ChooseStore(step);
}

// A comparison that jumps where it holds, as the decoder made it.
bool IsJumpingTest(const Step& step) { return step.handler == ChooseCompareAndJump(step); }

// The test: a comparison of the counter with an integer, or with a global variable.
bool IsLoopTest(const Step& step, const Step& advance) {
  return step.left.source == kLocal && step.left.index == advance.left.index &&
         (IsIntegerOperand(step, step.right) || IsGlobalVariable(step.right)) &&
         IsJumpingTest(step);
}

// A step that adds an Integer constant to its left operand or subtracts it, as the decoder made it.
bool IsSumWithConstant(const Step& sum, OperandSource left) {
  return sum.left.source == left && sum.right.source == kConstant &&
         sum.constant.kind == Slot::Kind::kInteger && AddsOrSubtracts(sum) &&
         sum.handler == ChooseOperate(sum);
}

// The two steps before a test of the counter with `variable + constant` or `variable - constant`,
// the variable a local or a global: the first pushes the counter, the second the sum.
bool IsSumOfVariable(const Step& push, const Step& sum, const Step& advance) {
  const bool is_variable = IsSumWithConstant(sum, kLocal) ||
                           (IsSumWithConstant(sum, kStored) && IsGlobalVariable(sum.left));
  return push.right.source == kLocal && push.right.index == advance.left.index &&
         push.handler == ChoosePush(push) && is_variable;
}

// The three steps before a test of the counter with the count of an Array's elements: the first
// pushes the counter, the second the Array, and the third counts.
bool IsSizeOfLocal(const Step& push, const Step& array, const Step& count, const Step& advance) {
  return push.right.source == kLocal && push.right.index == advance.left.index &&
         push.handler == ChoosePush(push) && array.right.source == kLocal &&
         array.handler == ChoosePush(array) && count.handler == &SizeOf;
}

bool IsTestOfTemporaries(const Step& test) {
  return test.left.source == kTemporary && test.right.source == kTemporary && IsJumpingTest(test);
}

// Links the step that ends the pass to the test, and to the sum of the bound or the push of the
// Array where there is one, and gives its handler. Null, having linked nothing, where the steps
// after the counter's are not those of a test.
template <OperandSource kStep>
StepHandler LinkEndOfPass(Step& leave) {
  const Step& advance = *leave.next;
  Step* const after = advance.next;
  if (IsLoopTest(*after, advance)) {
    leave.pass.test = after;
    switch (after->right.source) {
      case kLocal:
        return &LinkPass<kStep, Bound::kLocal>;
      case kConstant:
        return &LinkPass<kStep, Bound::kConstant>;
      default:
        return &LinkPass<kStep, Bound::kGlobal>;
    }
  }
  Step* const sum = after->next;
  Step* const test = sum ? sum->next : nullptr;
  if (test && IsSumOfVariable(*after, *sum, advance) && IsTestOfTemporaries(*test)) {
    leave.pass = {.test = test, .sum = sum};
    return sum->left.source == kLocal ? &LinkPass<kStep, Bound::kSum>
                                      : &LinkPass<kStep, Bound::kGlobalSum>;
  }
  Step* const array = sum;
  Step* const count = test;
  Step* const count_test = count ? count->next : nullptr;
  if (!count_test || !IsSizeOfLocal(*after, *array, *count, advance)) return nullptr;
  if (IsTestOfTemporaries(*count_test)) {
    leave.pass = {.test = count_test, .array = array};
    return &LinkPass<kStep, Bound::kSizeOf>;
  }
  Step* const count_sum = count_test;
  Step* const sum_test = count_sum->next;
  if (!sum_test || !IsSumWithConstant(*count_sum, kTemporary) || !IsTestOfTemporaries(*sum_test)) {
    return nullptr;
  }
  leave.pass = {.test = sum_test, .sum = count_sum, .array = array};
  return &LinkPass<kStep, Bound::kSizeOfSum>;
}

}  // namespace

void FuseEndsOfPasses(std::span<Step> trace) {
  for (size_t index = 0; index + 2 < trace.size(); ++index) {
    Step& leave = trace[index];
    const Step& advance = *leave.next;
    if (leave.handler != &Leave || !IsCounterStep(advance)) continue;
    const StepHandler fused = advance.right.source == kLocal ? LinkEndOfPass<kLocal>(leave)
                                                             : LinkEndOfPass<kConstant>(leave);
    if (fused) leave.handler = fused;
  }
}

}  // namespace pimora::steps
