// Jumps, blocks and declarations.
#include <vector>

#include "script/vm/interpreter/fast/elements.h"
#include "script/vm/interpreter/fast/handlers.h"

namespace pimora::steps {
namespace {

// A declaration hands over to the next step without counting the handover towards the chain, which
// saves it about five instructions, where FuseDeclarations() has found that the next step counts.
template <bool kCounts>
[[gnu::always_inline]] inline Step* HandOver(FastLoop& loop, Step* next) {
  if constexpr (kCounts) {
    return loop.Proceed(next);
  } else {
    return loop.ProceedUncounted(next);
  }
}

// Out of line, so that a declaration that names the frame's next position saves no registers.
[[gnu::noinline]] Step* NameDeclaredVariable(FastLoop& loop, Step* step) {
  loop.Stack().NameTop(step->variable.name);
  return loop.Proceed(step->Next());
}

// Each type has a handler of its own, so that a number's needs no registers for making a String.
template <TypeCode kType, bool kCounts = true>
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
  return HandOver<kCounts>(loop, step->Next());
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
template <NumberKind kKind, OperandSource kRight, StoredForm kForm, bool kElementOfGlobal,
          bool kCounts>
[[gnu::flatten]] Step* DeclareAndAssign(FastLoop& loop, Step* step) {
  constexpr TypeCode kType = kKind == NumberKind::kInteger ? TypeCode::kInteger : TypeCode::kReal;
  ShadowStack& stack = loop.Stack();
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
  return HandOver<kCounts>(loop, store.Next());
}

template <NumberKind kKind, bool kCounts>
StepHandler ChooseDeclareAndAssign(const Step& store) {
  using enum OperandSource;
  switch (store.right.source) {
    case kConstant:
      if (store.constant.kind != kSlotKindOf<kKind>) return nullptr;
      return &DeclareAndAssign<kKind, kConstant, StoredForm::kElementOfLocal, false, kCounts>;
    case kLocal:
      return &DeclareAndAssign<kKind, kLocal, StoredForm::kElementOfLocal, false, kCounts>;
    case kStored:
      switch (StoredFormOf(store.right)) {
        case StoredForm::kElementOfLocal:
          return &DeclareAndAssign<kKind, kStored, StoredForm::kElementOfLocal, false, kCounts>;
        case StoredForm::kMember:
          return &DeclareAndAssign<kKind, kStored, StoredForm::kMember, false, kCounts>;
        default:
          if (store.right.path == Operand::Path::kElementOfGlobal) {
            return &DeclareAndAssign<kKind, kStored, StoredForm::kGlobal, true, kCounts>;
          }
          return IsMemberOrGlobalPath(store.right.path)
                     ? &DeclareAndAssign<kKind, kStored, StoredForm::kGlobal, false, kCounts>
                     : nullptr;
      }
    default:
      return nullptr;
  }
}

// The handler of a declaration of the type, counting its handover or not: one that makes the store
// after it too, where it can find the value that the store gives.
template <TypeCode kType, bool kCounts>
StepHandler ChooseDeclaration(const Step& store) {
  if constexpr (kType == TypeCode::kInteger || kType == TypeCode::kReal) {
    constexpr NumberKind kKind =
        kType == TypeCode::kInteger ? NumberKind::kInteger : NumberKind::kReal;
    if (IsKeptAssignmentOfOperand(store)) {
      if (const StepHandler assigning = ChooseDeclareAndAssign<kKind, kCounts>(store)) {
        return assigning;
      }
    }
  }
  return &Declare<kType, kCounts>;
}

// Both forms of a declaration's handler, and whether they make the store after it too.
struct DeclarationHandlers {
  StepHandler counting = nullptr;
  StepHandler uncounted = nullptr;
  bool assigns = false;
};

template <TypeCode kType>
DeclarationHandlers HandlersOf(const Step& store) {
  const StepHandler counting = ChooseDeclaration<kType, true>(store);
  return {.counting = counting,
          .uncounted = ChooseDeclaration<kType, false>(store),
          .assigns = counting != &Declare<kType, true>};
}

DeclarationHandlers HandlersOfDeclaration(const Step& step) {
  switch (step.variable.type) {
    case TypeCode::kInteger:
      return HandlersOf<TypeCode::kInteger>(*step.Next());
    case TypeCode::kReal:
      return HandlersOf<TypeCode::kReal>(*step.Next());
    case TypeCode::kString:
      return HandlersOf<TypeCode::kString>(*step.Next());
    default:
      return HandlersOf<TypeCode::kReference>(*step.Next());
  }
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

// From the end, so that each declaration knows whether the step that it hands over to counts its
// own handover: where that is a declaration that does not, this one counts, so that no two
// uncounted handovers follow each other.
void FuseDeclarations(std::span<Step> trace) {
  std::vector<bool> hands_over_uncounted(trace.size(), false);
  for (size_t index = trace.size(); index-- > 0;) {
    Step& step = trace[index];
    if (!IsDeclaration(step.handler) || step.handler == &DeclareInstance) continue;
    const DeclarationHandlers handlers = HandlersOfDeclaration(step);
    const Step* const handed_to = handlers.assigns ? step.Next()->next : step.Next();
    const bool counts =
        !handed_to || hands_over_uncounted[static_cast<size_t>(handed_to - trace.data())];
    step.handler = counts ? handlers.counting : handlers.uncounted;
    hands_over_uncounted[index] = !counts;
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
