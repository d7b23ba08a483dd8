// Loading, selecting elements, and the operators with one operand.
#include "base/math/rounding.h"
#include "script/object/runtime/locks.h"
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {
namespace {

using enum OperandSource;

// Replaces `count` temporaries by a copy of a number or a String.
[[gnu::always_inline]] inline Step* PushCopy(FastLoop& loop, Step* step, ValueView value,
                                             int count) {
  ShadowStack& stack = loop.Stack();
  if (value.IsInteger()) {
    const int64_t number = value.integer->value;
    const uint64_t mask = value.integer->mask;
    if (!stack.TryPop(count)) return loop.Defer(step);
    stack.Push().SetInteger(number, mask);
  } else if (value.IsReal()) {
    const double number = *value.real;
    if (!stack.TryPop(count)) return loop.Defer(step);
    stack.Push().SetReal(number);
  } else if (value.IsString()) {
    ValuePtr copy = loop.Context().NewString(static_cast<RTMString*>(value.object)->View());
    if (!stack.TryPop(count)) return loop.Defer(step);
    stack.PushObject(std::move(copy));
  } else {
    return loop.Defer(step);
  }
  return loop.Proceed(step->Next());
}

template <NumberKind kKind>
[[gnu::always_inline]] inline void PushNumber(ShadowStack& stack, const NumberOf<kKind>& number) {
  if constexpr (kKind == NumberKind::kInteger) {
    stack.Push().SetInteger(number.value, number.mask);
  } else {
    stack.Push().SetReal(number);
  }
}

template <NumberKind kKind>
Step* QuickCopyOfLocal(FastLoop& loop, Step* step);

// Out of line, so that Copy() keeps few registers.
[[gnu::noinline]] void QuickenCopyOfLocal(ShadowStack& stack, Step& step, ValueView value) {
  if (value.IsInteger() &&
      NumberOperand<kLocal, NumberKind::kInteger>(stack, step, step.right, 0)) {
    Quicken(step, &QuickCopyOfLocal<NumberKind::kInteger>);
  } else if (value.IsReal() &&
             NumberOperand<kLocal, NumberKind::kReal>(stack, step, step.right, 0)) {
    Quicken(step, &QuickCopyOfLocal<NumberKind::kReal>);
  }
}

template <OperandSource kSource>
[[gnu::flatten]] Step* Copy(FastLoop& loop, Step* step) {
  constexpr int kCount = TemporariesOf(kSource);
  ShadowStack& stack = loop.Stack();
  if (!CanReplace(stack, kCount)) return loop.Defer(step);
  if (kSource == kTemporary && !stack.Top().IsReference()) return loop.Proceed(step->Next());
  const ValueView value = ViewOperand<kSource>(loop, *step, step->right);
  if constexpr (kSource == kLocal) {
    if (step->quickenings < kMaxQuickenings && value.IsNumber()) [[unlikely]]
      QuickenCopyOfLocal(stack, *step, value);
  }
  return PushCopy(loop, step, value, kCount);
}

template <NumberKind kKind>
[[gnu::flatten]] Step* QuickCopyOfLocal(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasRoom()) [[unlikely]]
    return Copy<kLocal>(loop, step);
  const auto* number = NumberOperand<kLocal, kKind>(stack, *step, step->right, 0);
  if (!number) [[unlikely]]
    return Unquicken<&Copy<kLocal>>(loop, step);
  PushNumber<kKind>(stack, *number);
  return loop.Proceed(step->Next());
}

// A number that the code holds needs no check: its kind never changes.
template <NumberKind kKind>
[[gnu::flatten]] Step* PushConstant(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasRoom()) [[unlikely]]
    return loop.Defer(step);
  PushNumber<kKind>(stack, *NumberInSlot<kKind>(step->constant));
  return loop.Proceed(step->Next());
}

Step* PushLocal(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  Slot* variable = stack.Local(step->right.index);
  if (!variable || !stack.HasRoom()) return loop.Defer(step);
  stack.Push().SetLink(*variable);
  return loop.Proceed(step->Next());
}

// A member may be quickened: see members.h.
template <bool kMember>
Step* PushStored(FastLoop& loop, Step* step) {
  const ElementPlace element = FindStored(loop, step->right);
  if (!element.Exists() || !loop.Stack().HasRoom()) return loop.Defer(step);
  if (kMember && step->quickenings < kMaxQuickenings) [[unlikely]]
    QuickenPushMember(loop.Stack(), *step, &PushStored<true>);
  loop.Stack().Push().SetPlace(element);
  return loop.Proceed(step->Next());
}

// PushStored() for an element of a local or a global indexed by a local, which may quicken: apart,
// so that pushing a member asks nothing more.
Step* PushElement(FastLoop& loop, Step* step) {
  const ElementPlace element = FindStored(loop, step->right);
  if (!element.Exists() || !loop.Stack().HasRoom()) return loop.Defer(step);
  if (step->quickenings < kMaxQuickenings) [[unlikely]]
    QuickenPushElement<&PushElement>(loop.Stack(), *step);
  loop.Stack().Push().SetPlace(element);
  return loop.Proceed(step->Next());
}

Step* PushEmptyReference(FastLoop& loop, Step* step) {
  if (!loop.Stack().HasRoom()) return loop.Defer(step);
  loop.Stack().Push().SetPlace(nullptr);
  return loop.Proceed(step->Next());
}

// Nothing for a container that is itself a temporary, since its element would have to be copied.
template <OperandSource kSource>
Target FindContainer(FastLoop& loop, const Operand& operand, int depth) {
  if constexpr (kSource == kTemporary) {
    Slot& slot = loop.Stack().Top(depth);
    return slot.IsReference() ? TargetOf(slot) : Target();
  } else if constexpr (kSource == kLocal) {
    Slot* variable = loop.Stack().Local(operand.index);
    return variable ? TargetOfReferenceTo(*variable) : Target();
  } else {
    return TargetOfReferenceTo(FindStored(loop, operand));
  }
}

template <OperandSource kLeft, OperandSource kRight>
[[gnu::flatten]] Step* Element(FastLoop& loop, Step* step) {
  constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);
  ShadowStack& stack = loop.Stack();
  if (!CanReplace(stack, kCount)) return loop.Defer(step);
  const Target container = FindContainer<kLeft>(loop, step->left, kCount - 1);
  // Finding the key may add an element, which the plain interpreter does only if it finds the
  // container.
  if (kLeft != kTemporary && !container.object) return loop.Defer(step);
  const ElementPlace element =
      FindElement(container, ViewOperand<kRight>(loop, *step, step->right));
  if (!element.Exists()) return loop.Defer(step);
  if constexpr (kMayHoldContainer<kLeft>) {
    if (step->quickenings < kMaxQuickenings && !element.cell) [[unlikely]]
      QuickenKeyedElement<kLeft, kRight, &Element<kLeft, kRight>>(loop, *step);
  } else if constexpr (kLeft == kStored && kRight == kLocal) {
    if (step->quickenings < kMaxQuickenings) [[unlikely]]
      QuickenElementOfElement<&Element<kLeft, kRight>>(stack, *step);
  }
  if (!stack.TryPop(kCount)) return loop.Defer(step);
  stack.Push().SetPlace(element);
  return loop.Proceed(step->Next());
}

// False where the plain interpreter must find the truth: for a Real, for nothing, and where
// ToBoolean fails. Asking an object here is safe by the contract of ToBoolean.
bool FindTruth(ValueView value, bool& truth) {
  if (value.IsInteger()) {
    truth = value.integer->value != 0;
    return true;
  }
  int32_t answer = kScriptFalse;
  if (value.IsReal() || !value.object || value.object->ToBoolean(answer).Failed()) return false;
  truth = answer != kScriptFalse;
  return true;
}

template <OperandSource kSource>
[[gnu::flatten]] Step* Test(FastLoop& loop, Step* step) {
  constexpr int kCount = TemporariesOf(kSource);
  ShadowStack& stack = loop.Stack();
  if (!CanReplace(stack, kCount)) return loop.Defer(step);
  bool truth = false;
  if (!FindTruth(ViewOperand<kSource>(loop, *step, step->right), truth) || !stack.TryPop(kCount)) {
    return loop.Defer(step);
  }

  if (truth != ((step->operation & kJumpIfTrue) != 0)) return loop.Proceed(step->Next());
  if (step->operation & kJumpKeepsTruth) stack.Push().SetInteger(ScriptTruth(truth));
  return loop.TakeJump(step);
}

ValueView ViewTemporary(ShadowStack& stack) {
  return stack.HasTemporaries(1) ? ViewOf(stack.Top()) : ValueView();
}

// Replaces `count` temporaries by an Integer.
Step* PushInteger(FastLoop& loop, Step* step, int count, int64_t value,
                  uint64_t mask = kInt64Mask) {
  if (!loop.Stack().TryPop(count)) return loop.Defer(step);
  loop.Stack().Push().SetInteger(value, mask);
  return loop.Proceed(step->Next());
}

}  // namespace

StepHandler ChoosePush(const Step& step) {
  if (step.right.source == kLocal) return &PushLocal;
  if (step.right.source == kStored) {
    if (IsMemberPath(step.right.path)) return &PushStored<true>;
    return IsElement(step.right) ? &PushElement : &PushStored<false>;
  }
  if (step.constant.kind == Slot::Kind::kInteger) return &PushConstant<NumberKind::kInteger>;
  if (step.constant.kind == Slot::Kind::kReal) return &PushConstant<NumberKind::kReal>;
  const bool is_null = step.constant.kind == Slot::Kind::kPlace && !step.constant.object;
  return is_null ? &PushEmptyReference : &Copy<kConstant>;
}

StepHandler ChooseElement(const Step& step) {
  return WithSources(
      step, [](auto left, auto right) -> StepHandler { return &Element<left(), right()>; });
}

StepHandler ChooseCopy(const Step& step) {
  return WithSource(step.right, [](auto source) -> StepHandler { return &Copy<source()>; });
}

StepHandler ChooseTest(const Step& step) {
  return WithSource(step.right, [](auto source) -> StepHandler { return &Test<source()>; });
}

Step* Free(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  return !stack.HasTemporaries(1) || stack.TryPop(1) ? loop.Proceed(step->Next())
                                                     : loop.Defer(step);
}

Step* Unary(FastLoop& loop, Step* step) {
  const auto op = static_cast<UnaryOperator>(step->operation);
  const ValueView operand = ViewTemporary(loop.Stack());
  if (operand.IsReal() && op == UnaryOperator::kNegate) {
    const double result = -*operand.real;
    if (!loop.Stack().TryPop(1)) return loop.Defer(step);
    loop.Stack().Push().SetReal(result);
    return loop.Proceed(step->Next());
  }
  if (!operand.IsInteger()) return loop.Defer(step);

  const auto [value, mask] = *operand.integer;
  const auto negated = static_cast<int64_t>(0 - static_cast<uint64_t>(value));
  switch (op) {
    case UnaryOperator::kNegate:
      return PushInteger(loop, step, 1, NarrowInteger(negated, mask), mask);
    case UnaryOperator::kComplement:
      return PushInteger(loop, step, 1, NarrowInteger(~value, mask), mask);
    case UnaryOperator::kLogicalNot:
      return PushInteger(loop, step, 1, NarrowInteger(ScriptTruth(value == 0), mask), kBooleanMask);
    default:
      return loop.Defer(step);
  }
}

Step* ToBoolean(FastLoop& loop, Step* step) {
  const ValueView operand = ViewTemporary(loop.Stack());
  if (!operand.IsInteger()) return loop.Defer(step);
  return PushInteger(loop, step, 1, ScriptTruth(operand.integer->value != 0));
}

// As the constant's Move() takes the number: a Real reads an Integer as the nearest double, and an
// Integer, which an immediate load makes at full width, rounds a Real to the nearest, ties to even.
// A String is read as a number by the plain Interpreter.
Step* ConvertNumber(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const ValueView value = ViewTemporary(stack);
  // The plain Interpreter pushes the constant first.
  if (!value.IsNumber() || !stack.HasRoom()) return loop.Defer(step);
  if (step->constant.kind == Slot::Kind::kReal) {
    const double number = value.ToReal();
    if (!stack.TryPop(1)) return loop.Defer(step);
    stack.Push().SetReal(number);
    return loop.Proceed(step->Next());
  }
  const int64_t number = value.IsReal() ? RoundDoubleToInt64(*value.real) : value.integer->value;
  return PushInteger(loop, step, 1, number);
}

// Only for a String or an Array reached through References without windows, whose size is its
// length or its count of elements.
Step* SizeOf(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasTemporaries(1)) return loop.Defer(step);
  const RTMObject* value = SizedValueOf(stack.Top());
  if (!value) return loop.Defer(step);
  if (IsExactly<RTMString>(*value)) {
    return PushInteger(loop, step, 1, static_cast<const RTMString*>(value)->Text().GetLength());
  }
  const int64_t count =
      IsExactly<RTMArray>(*value) ? CountOfElements(static_cast<const RTMArray&>(*value)) : -1;
  if (count < 0) return loop.Defer(step);
  return PushInteger(loop, step, 1, count);
}

// A packed element is a number, to which a window means nothing.
Step* NarrowWindow(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasTemporaries(1) || !stack.Top().IsElidedReference() ||
      stack.Top().kind == Slot::Kind::kPacked) {
    return loop.Defer(step);
  }
  const ObjectWindow& part = step->constant.window;
  ObjectWindow& window = stack.Top().window;
  window = part.Within(window);
  window.element_count = part.element_count;
  return loop.Proceed(step->Next());
}

namespace {

// PushLocal() and the NarrowWindow() after it, as an instance passed to a parameter of a base class
// or `this` for a call of a base class's method have them: the new link's window is the part.
Step* PushLocalInWindow(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  Slot* variable = stack.Local(step->right.index);
  if (!variable || !stack.HasRoom()) [[unlikely]]
    return loop.Defer(step);
  Step& window = *step->Next();
  stack.Push().SetLink(*variable, window.constant.window);
  return loop.Proceed(window.Next());
}

}  // namespace

void FuseWindows(std::span<Step> trace) {
  for (Step& step : trace) {
    if (step.handler == &PushLocal && step.next && step.next->handler == &NarrowWindow) {
      step.handler = &PushLocalInWindow;
    }
  }
}

namespace {

// Where the variable has just been declared, as the store would find it through StoreToObject. A
// Reference that stays needs an object, so a packed element is left to the plain interpreter.
[[gnu::noinline]] Step* BindAnyElement(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  Slot* variable = stack.HasValuesInFrame(1) ? &stack.Top() : nullptr;
  if (!variable || variable->kind != Slot::Kind::kPlace || !variable->is_variable ||
      variable->object) {
    return step->fallback(loop, step);
  }
  {
    // Beside another thread the variable is a real Reference (NeedsRealReference()), made under
    // the same hold of the lock as the look at where the stored value leads: a thread that
    // rebinds a Reference on the way meanwhile may end what it led to.
    const ReferenceLock lock;
    const Target target = TargetOfReferenceTo<false>(FindStored(loop, step->right));
    if (!target.object) return loop.Defer(step);
    variable->SetPlace(target.object, target.window);
    variable->is_variable = true;
    if (IsThreadSafeMode()) stack.Materialize();
  }
  return loop.Proceed(step->Next());
}

}  // namespace

// BindAnyElement() where the element is found at once and no second thread runs, which calls
// nothing but the next step, and so saves no registers. Anything else is left to that one.
[[gnu::flatten]] Step* BindElement(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasValuesInFrame(1) || IsThreadSafeMode()) [[unlikely]]
    return BindAnyElement(loop, step);
  Slot& variable = stack.Top();
  if (variable.kind != Slot::Kind::kPlace || !variable.is_variable || variable.object)
      [[unlikely]] {
    return BindAnyElement(loop, step);
  }
  const Target target = TargetOfElement(FindStored<false>(loop, step->right));
  if (!target.object) [[unlikely]]
    return BindAnyElement(loop, step);
  variable.SetPlace(target.object, target.window);
  variable.is_variable = true;
  return loop.Proceed(step->Next());
}

namespace {

[[gnu::always_inline]] inline bool AreSameTargets(Slot& left, Slot& right) {
  const Target left_target = TargetOf<false>(left);
  const Target right_target = TargetOf<false>(right);
  return left_target.number == right_target.number && left_target.object == right_target.object;
}

}  // namespace

// A packed element has no identity until it becomes an object.
Step* CompareIdentity(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasTemporaries(2) || stack.Top(1).kind == Slot::Kind::kPacked ||
      stack.Top().kind == Slot::Kind::kPacked) {
    return loop.Defer(step);
  }
  bool same = false;
  if (IsThreadSafeMode()) [[unlikely]] {
    // Another thread may change where a chain leads through a shared Reference, and so the ends
    // are found under the lock, which only reads them.
    const ReferenceLock lock;
    same = AreSameTargets(stack.Top(1), stack.Top());
  } else {
    same = AreSameTargets(stack.Top(1), stack.Top());
  }
  const bool wants_same = static_cast<Comparison>(step->operation) == Comparison::kIdentical;
  return PushInteger(loop, step, 2, ScriptTruth(same == wants_same));
}

}  // namespace pimora::steps
