// Jumps, blocks and declarations.
#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {

// Out of line, so that a declaration that names the frame's next position saves no registers.
[[gnu::noinline]] Step* NameDeclaredVariable(FastLoop& loop, Step* step) {
  loop.Stack().NameTop(step->variable.name);
  return loop.Proceed(step->Next());
}

namespace {

// Each type has a handler of its own, so that a number's needs no registers for making a String.
template <TypeCode kType>
[[gnu::flatten]] Step* Declare(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasRoom() || !stack.HasSearchRange()) return loop.Defer(step);

  const SlotVariable& variable = step->variable;
  if constexpr (kType == TypeCode::kInteger) {
    stack.Push().SetInteger(0, variable.mask);
  } else if constexpr (kType == TypeCode::kReal) {
    stack.Push().SetReal(0);
  } else if constexpr (kType == TypeCode::kString) {
    ValuePtr string = loop.Context().NewString();
    stack.PushObject(std::move(string));
  } else {
    stack.Push().SetPlace(nullptr);
    stack.Top().is_variable = true;
  }
  if (!stack.NameTopAsNext(variable.name)) [[unlikely]]
    return NameDeclaredVariable(loop, step);
  return loop.Proceed(step->Next());
}

// The first value of a declared number, as DeclareAndAssign() finds it: null where the store after
// the declaration must find it. The decoder has told an element of a global from a global number.
template <NumberKind kKind, OperandSource kRight, StoredForm kForm, bool kElementOfGlobal>
[[gnu::always_inline]] inline const NumberOf<kKind>* FirstValue(ShadowStack& stack, Step& store) {
  if constexpr (kElementOfGlobal) {
    return ElementNumber<kKind, true>(stack, store.right);
  } else if constexpr (kRight == OperandSource::kStored) {
    return NumberStoredAs<kKind, kForm>(stack, store.right);
  } else {
    return NumberOperand<kRight, kKind>(stack, store, store.right, 0);
  }
}

// Declare() of a number that the next step, a store that keeps its result, gives its first value:
// a constant, a local, or a member or element as the quickened handlers find them. The store's
// destination is the variable just declared, which is of the kind, so the store would do no more
// than copy the value, which is done here; where the value is not found so, the store runs itself.
// kRun: the step begins a run of such declarations of one form, one right after the other, as a
// record read from parallel Arrays begins (`Real x := xs[i]`, `Real y := ys[i]`), which it does
// in one handler, each declaration as its own step would do it, without the handovers between them.
template <NumberKind kKind, OperandSource kRight, StoredForm kForm, bool kElementOfGlobal,
          bool kRun>
[[gnu::flatten]] Step* DeclareAndAssign(FastLoop& loop, Step* step) {
  constexpr TypeCode kType = kKind == NumberKind::kInteger ? TypeCode::kInteger : TypeCode::kReal;
  constexpr StepHandler kAlone = &DeclareAndAssign<kKind, kRight, kForm, kElementOfGlobal, false>;
  constexpr StepHandler kInRun = &DeclareAndAssign<kKind, kRight, kForm, kElementOfGlobal, true>;
  ShadowStack& stack = loop.Stack();
  for (;;) {
    if (!stack.HasRoom() || !stack.HasSearchRange()) return loop.Defer(step);
    Step& store = *step->Next();
    const SlotVariable& variable = step->variable;
    Slot& declared = stack.Push();
    if constexpr (kType == TypeCode::kInteger) {
      declared.SetInteger(0, variable.mask);
    } else {
      declared.SetReal(0);
    }
    if (!stack.NameTopAsNext(variable.name)) [[unlikely]]
      return NameDeclaredVariable(loop, step);
    const NumberOf<kKind>* value = FirstValue<kKind, kRight, kForm, kElementOfGlobal>(stack, store);
    if (!value) [[unlikely]]
      return loop.Proceed(&store);
    if constexpr (kType == TypeCode::kInteger) {
      declared.integer.Store(value->value);
    } else {
      declared.real = *value;
    }
    step = store.Next();
    if (!kRun || !step || (step->handler != kAlone && step->handler != kInRun)) {
      return loop.Proceed(step);
    }
  }
}

template <NumberKind kKind, bool kRun = false>
StepHandler ChooseDeclareAndAssign(const Step& store) {
  using enum OperandSource;
  switch (store.right.source) {
    case kConstant:
      if (store.constant.kind != kSlotKindOf<kKind>) return nullptr;
      return &DeclareAndAssign<kKind, kConstant, StoredForm::kElementOfLocal, false, kRun>;
    case kLocal:
      return &DeclareAndAssign<kKind, kLocal, StoredForm::kElementOfLocal, false, kRun>;
    case kStored:
      switch (StoredFormOf(store.right)) {
        case StoredForm::kElementOfLocal:
          return &DeclareAndAssign<kKind, kStored, StoredForm::kElementOfLocal, false, kRun>;
        case StoredForm::kMember:
          return &DeclareAndAssign<kKind, kStored, StoredForm::kMember, false, kRun>;
        default:
          if (store.right.path == Operand::Path::kElementOfGlobal) {
            return &DeclareAndAssign<kKind, kStored, StoredForm::kGlobal, true, kRun>;
          }
          return IsMemberOrGlobalPath(store.right.path)
                     ? &DeclareAndAssign<kKind, kStored, StoredForm::kGlobal, false, kRun>
                     : nullptr;
      }
    default:
      return nullptr;
  }
}

// The form of DeclareAndAssign() that begins a run, for a step that has the one that does not.
StepHandler BeginningOfRun(const Step& step) {
  const Step& store = *step.next;
  if (step.variable.type == TypeCode::kInteger) {
    const bool is_fused = step.handler == ChooseDeclareAndAssign<NumberKind::kInteger>(store);
    return is_fused ? ChooseDeclareAndAssign<NumberKind::kInteger, true>(store) : nullptr;
  }
  const bool is_fused = step.handler == ChooseDeclareAndAssign<NumberKind::kReal>(store);
  return is_fused ? ChooseDeclareAndAssign<NumberKind::kReal, true>(store) : nullptr;
}

// Declare() of a Reference that the next step, BindElement(), binds to an element or a member, as
// `For item | bag[i]` and `Item& item := bag[i]` begin. Where the element is not found so, or a
// second thread makes the binding a real Reference at once, the store runs itself.
[[gnu::flatten]] Step* DeclareAndBindElement(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasRoom() || !stack.HasSearchRange()) return loop.Defer(step);
  Step& store = *step->Next();
  Slot& declared = stack.Push();
  declared.SetPlace(nullptr);
  declared.is_variable = true;
  if (!stack.NameTopAsNext(step->variable.name)) [[unlikely]]
    return NameDeclaredVariable(loop, step);
  if (IsThreadSafeMode() || !BindToStored(loop, declared, store.right)) [[unlikely]]
    return loop.Proceed(&store);
  return loop.Proceed(store.Next());
}

// Out of line, so that opening a virtual frame needs few registers.
[[gnu::noinline]] Step* EnterRealFrame(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  stack.RealizeFrames();
  if (!stack.HasRoomForFrame()) return loop.Defer(step);
  stack.OpenFrame(step->variable.name);
  return loop.Proceed(step->Next());
}

}  // namespace

Step* Plain(FastLoop& loop, Step* step) { return loop.Defer(step); }

Step* Jump(FastLoop& loop, Step* step) { return loop.TakeJump(step); }

// A block mostly begins as a quiet one, which needs no record until it declares something.
Step* Enter(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (stack.OpenQuietBlock()) [[likely]]
    return loop.Proceed(step->Next());
  if (stack.OpenVirtualFrame(step->variable.name)) [[likely]]
    return loop.Proceed(step->Next());
  return EnterRealFrame(loop, step);
}

// A quiet block would have to become a virtual frame at the declaration.
Step* EnterDeclaring(FastLoop& loop, Step* step) {
  if (loop.Stack().OpenVirtualFrame(step->variable.name)) [[likely]]
    return loop.Proceed(step->Next());
  return EnterRealFrame(loop, step);
}

// The instance ends as the plain interpreter would end it, whenever that is.
Step* DeclareInstance(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (!stack.HasRoom() || !stack.HasSearchRange()) return loop.Defer(step);
  ValuePtr instance = loop.Context().CreateClassObject(*step->class_info);
  if (!instance) return loop.Defer(step);
  stack.PushObject(std::move(instance));
  stack.NameTop(step->variable.name);
  return loop.Proceed(step->Next());
}

bool IsDeclaration(StepHandler handler) {
  return handler == &Declare<TypeCode::kInteger> || handler == &Declare<TypeCode::kReal> ||
         handler == &Declare<TypeCode::kString> || handler == &Declare<TypeCode::kReference> ||
         handler == &DeclareInstance;
}

void FuseDeclarations(std::span<Step> trace) {
  for (Step& step : trace) {
    if (!step.next || !IsKeptAssignmentOfOperand(*step.next)) continue;
    const Step& store = *step.next;
    StepHandler fused = nullptr;
    if (step.handler == &Declare<TypeCode::kReference>) {
      if (store.handler == &BindElement) fused = &DeclareAndBindElement;
    } else if (step.handler == &Declare<TypeCode::kInteger>) {
      fused = ChooseDeclareAndAssign<NumberKind::kInteger>(store);
    } else if (step.handler == &Declare<TypeCode::kReal>) {
      fused = ChooseDeclareAndAssign<NumberKind::kReal>(store);
    }
    if (fused) step.handler = fused;
  }
  // A declaration that one of the same form follows at once begins a run.
  for (Step& step : trace) {
    if (!step.next || !step.next->next || step.next->next->handler != step.handler) continue;
    if (StepHandler run = BeginningOfRun(step)) step.handler = run;
  }
}

StepHandler ChooseDeclare(const Step& step) {
  switch (step.variable.type) {
    case TypeCode::kInteger:
      return &Declare<TypeCode::kInteger>;
    case TypeCode::kReal:
      return &Declare<TypeCode::kReal>;
    case TypeCode::kString:
      return &Declare<TypeCode::kString>;
    default:
      return &Declare<TypeCode::kReference>;
  }
}

namespace {

// Out of line, so that leaving a block of slots needs no registers saved.
[[gnu::noinline, gnu::flatten]] Step* LeaveWithValues(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  if (stack.IsInQuietBlock()) {
    // The block's base is the floor, so what lies above it are its temporaries.
    const size_t base = stack.FrameBase();
    if (!stack.HasTemporaries(0) || !(stack.TryPopFrom(base) || stack.TryPopVariablesFrom(base))) {
      return loop.Defer(step);
    }
    stack.CloseQuietBlock();
    return loop.Proceed(step->Next());
  }
  if (stack.HasVirtualFrame()) {
    const size_t base = stack.FrameBase();
    if (!stack.IsInVirtualBlock() || !(stack.TryPopFrom(base) || stack.TryPopVariablesFrom(base))) {
      return loop.Defer(step);
    }
    stack.CloseEmptyVirtualBlock();
    return loop.Proceed(step->Next());
  }
  const RTMNamespaceFrame& frame = stack.Frames().TopFrame();
  if (frame.search_range <= 1 ||
      !(stack.TryPopFrom(frame.base) || stack.TryPopVariablesFrom(frame.base))) {
    return loop.Defer(step);
  }
  return stack.CloseFrames(1) ? loop.Proceed(step->Next()) : loop.LeaveAt(step->target_address);
}

}  // namespace

Step* Leave(FastLoop& loop, Step* step) {
  if (loop.Stack().TryDropBlock()) [[likely]]
    return loop.Proceed(step->Next());
  return LeaveWithValues(loop, step);
}
}  // namespace pimora::steps
