// Quickened steps: a step that has found numbers of one kind where it looked switches to a handler
// that checks just for that kind and computes. When the check fails, the handler puts the general
// one back, which may quicken the step again, but only kMaxQuickenings times in all, so that a step
// whose operands keep changing kind settles on the general handler.
//
// The checks accept only what ViewOf() would read as a number of that kind, and only slots that end
// quietly where the step pops them, so a quickened handler computes what the general one would.
#pragma once

#include <type_traits>

#include "script/vm/interpreter/fast/members.h"

namespace pimora::steps {

enum class NumberKind : uint8_t { kInteger, kReal };

template <NumberKind kKind>
using NumberOf = std::conditional_t<kKind == NumberKind::kInteger, IntegerCell, double>;

template <NumberKind kKind>
constexpr Slot::Kind kSlotKindOf =
    kKind == NumberKind::kInteger ? Slot::Kind::kInteger : Slot::Kind::kReal;

template <NumberKind kKind>
constexpr TypeCode kTypeOf = kKind == NumberKind::kInteger ? TypeCode::kInteger : TypeCode::kReal;

inline constexpr uint8_t kMaxQuickenings = 4;

template <NumberKind kKind>
[[gnu::always_inline]] inline NumberOf<kKind>* NumberInSlot(Slot& slot) {
  if constexpr (kKind == NumberKind::kInteger) {
    return &slot.integer;
  } else {
    return &slot.real;
  }
}

template <NumberKind kKind>
[[gnu::always_inline]] inline NumberOf<kKind>* NumberInObject(RTMObject* object) {
  if (!object || object->Type() != kTypeOf<kKind>) return nullptr;
  if constexpr (kKind == NumberKind::kInteger) {
    return &static_cast<RTMInteger*>(object)->Cell();
  } else {
    return static_cast<RTMReal*>(object)->ValueAddress();
  }
}

// The number in an object that a variable holds, or in the one that it refers to. The Reference of
// a variable that another thread may reach (kShared: a global) is followed only where
// MayFollowShared().
template <NumberKind kKind, bool kShared = false>
[[gnu::always_inline]] inline NumberOf<kKind>* NumberInVariableObject(RTMObject* object) {
  if (!object) return nullptr;
  const TypeCode type = object->Type();
  if (type == kTypeOf<kKind>) [[likely]]
    return NumberInObject<kKind>(object);
  if (type != TypeCode::kReference || (kShared && !MayFollowShared())) return nullptr;
  return NumberInObject<kKind>(static_cast<RTMReference*>(object)->Referent());
}

// A variable holds its number in its slot or, since the loop took the stack up, in its object, or
// in the object that its Reference then led to.
template <NumberKind kKind>
[[gnu::always_inline]] inline NumberOf<kKind>* NumberHeldBy(Slot& variable) {
  if (variable.kind == kSlotKindOf<kKind>) [[likely]]
    return NumberInSlot<kKind>(variable);
  if (variable.kind != Slot::Kind::kObject) return nullptr;
  return NumberInVariableObject<kKind>(variable.object);
}

// IntegerCell::Store() with the commonest width, the whole one, tested first, which then costs a
// comparison instead of the narrowing.
[[gnu::always_inline]] inline void StoreInteger(IntegerCell& cell, int64_t number) {
  if (cell.mask == kInt64Mask) [[likely]] {
    cell.value = number;
  } else {
    cell.Store(number);
  }
}

// How a quickened handler may meet a slot.
enum class Role : uint8_t {
  kVariable,     // Named, and not popped by the step.
  kValue,        // A temporary that the step reads and pops.
  kDestination,  // A temporary that the step writes through and pops: it must be a Reference.
  kKept,         // The destination of a store that stays on the stack: a variable or a temporary.
};

// The number of that kind that the slot is or leads to at once, or null. A temporary that is an
// object is never accepted where it is popped, since it would have to be released.
template <NumberKind kKind, Role kRole>
[[gnu::always_inline]] inline NumberOf<kKind>* NumberAt(Slot& slot) {
  if (kRole != Role::kDestination && slot.kind == kSlotKindOf<kKind>) [[likely]]
    return NumberInSlot<kKind>(slot);
  const bool may_own = kRole == Role::kVariable || kRole == Role::kKept;
  if (may_own && slot.kind == Slot::Kind::kObject)
    return NumberInVariableObject<kKind>(slot.object);
  if (slot.kind == Slot::Kind::kLink) return NumberHeldBy<kKind>(*slot.link);
  if (slot.kind == Slot::Kind::kPlace) return NumberInObject<kKind>(slot.object);
  if constexpr (kKind == NumberKind::kInteger) {
    if (slot.kind == Slot::Kind::kPacked) return slot.packed.cell;
  }
  return nullptr;
}

// Whether a step's operand is an element of a local's or a global's container by a local key.
[[gnu::always_inline]] inline bool IsElement(const Operand& operand) {
  return operand.path == Operand::Path::kElementOfLocal ||
         operand.path == Operand::Path::kElementOfGlobal;
}

// Whether a step's operand is of the form that StoredNumber() finds. That never changes, so it is
// asked only where a step is quickened, and a quickened handler need not ask again.
[[gnu::always_inline]] inline bool IsElementOfLocal(const Operand& operand) {
  return operand.path == Operand::Path::kElementOfLocal;
}

// Whether a stored operand is read by the handlers compiled with kMembers: a member, or a global
// variable's number or element, which lie outside the running call's variables.
[[gnu::always_inline]] inline bool IsMemberOrGlobalPath(Operand::Path path) {
  return IsMemberPath(path) || path == Operand::Path::kGlobal ||
         path == Operand::Path::kElementOfGlobal;
}

// A cell of a packed Array or a number object of an Array, for an operand that
// IsElementOfLocal(), as a quickened handler sees it, or null. Defined in elements.h.
template <NumberKind kKind>
inline NumberOf<kKind>* StoredNumber(ShadowStack& stack, const Operand& operand);
// The same for a global variable's number, or an element of its Array.
template <NumberKind kKind>
inline NumberOf<kKind>* GlobalNumber(ShadowStack& stack, const Operand& operand);

// Where a stored operand lies, for a handler that knows it.
enum class StoredForm : uint8_t { kElementOfLocal, kMember, kGlobal };

inline StoredForm StoredFormOf(const Operand& operand) {
  if (IsMemberPath(operand.path)) return StoredForm::kMember;
  return IsElementOfLocal(operand) ? StoredForm::kElementOfLocal : StoredForm::kGlobal;
}

// A stored number of that form, as a quickened handler sees it, or null.
template <NumberKind kKind, StoredForm kForm>
[[gnu::always_inline]] inline NumberOf<kKind>* NumberStoredAs(ShadowStack& stack,
                                                              const Operand& operand) {
  if constexpr (kForm == StoredForm::kElementOfLocal) {
    return StoredNumber<kKind>(stack, operand);
  } else if constexpr (kForm == StoredForm::kMember) {
    return NumberInObject<kKind>(MemberAt(stack, operand));
  } else {
    return GlobalNumber<kKind>(stack, operand);
  }
}

// The operand as a quickened handler sees it: `depth` as for ViewOperand(). A stored operand is
// quickened where it is a member or a global's number or element, in the handlers compiled with
// kMembers, or else an element of a local's Array.
template <OperandSource kSource, NumberKind kKind, Role kRole = Role::kValue, bool kMembers = false>
[[gnu::always_inline]] inline NumberOf<kKind>* NumberOperand(ShadowStack& stack, Step& step,
                                                             const Operand& operand, int depth) {
  if constexpr (kSource == OperandSource::kTemporary) {
    return NumberAt<kKind, kRole>(stack.Top(depth));
  } else if constexpr (kSource == OperandSource::kLocal) {
    if (!stack.HasLocal(operand.index)) return nullptr;
    return NumberAt<kKind, Role::kVariable>(stack.LocalAt(operand.index));
  } else if constexpr (kSource == OperandSource::kConstant) {
    return NumberInSlot<kKind>(step.constant);  // See Fits().
  } else {
    if constexpr (kMembers) {
      // Members first, which are the commonest.
      if (operand.path == Operand::Path::kMemberOfLocal) [[likely]]
        return NumberStoredAs<kKind, StoredForm::kMember>(stack, operand);
      if (operand.path == Operand::Path::kMemberOfThis || IsMemberOfElement(operand.path)) {
        return NumberStoredAs<kKind, StoredForm::kMember>(stack, operand);
      }
      return NumberStoredAs<kKind, StoredForm::kGlobal>(stack, operand);
    } else {
      return NumberStoredAs<kKind, StoredForm::kElementOfLocal>(stack, operand);
    }
  }
}

// Whether the quickened handler would find its operands now. A constant keeps its kind, so the
// handler itself need not look at it again.
template <OperandSource kLeft, OperandSource kRight, NumberKind kKind,
          Role kLeftRole = Role::kValue, bool kMembers = false>
[[gnu::always_inline]] inline bool Fits(ShadowStack& stack, Step& step, int left_depth) {
  if (kRight == OperandSource::kConstant && step.constant.kind != kSlotKindOf<kKind>) return false;
  if constexpr (!kMembers) {
    if ((kLeft == OperandSource::kStored && !IsElementOfLocal(step.left)) ||
        (kRight == OperandSource::kStored && !IsElementOfLocal(step.right))) {
      return false;
    }
  }
  return NumberOperand<kLeft, kKind, kLeftRole, kMembers>(stack, step, step.left, left_depth) &&
         NumberOperand<kRight, kKind, Role::kValue, kMembers>(stack, step, step.right, 0);
}

template <OperandSource kLeft, OperandSource kRight>
constexpr bool kHasStored = kLeft == OperandSource::kStored || kRight == OperandSource::kStored;

// Calls choose(members) with whether every stored operand of the step IsMemberOrGlobalPath(), as a
// compile-time constant that is false where the sources include none.
template <OperandSource kLeft, OperandSource kRight, typename Choose>
StepHandler WithMembers(const Step& step, Choose choose) {
  if constexpr (kHasStored<kLeft, kRight>) {
    if ((kLeft != OperandSource::kStored || IsMemberOrGlobalPath(step.left.path)) &&
        (kRight != OperandSource::kStored || IsMemberOrGlobalPath(step.right.path))) {
      return choose(std::true_type());
    }
  }
  return choose(std::false_type());
}

// Has the step run `quickened` from now on, if it has not switched too often.
[[gnu::always_inline]] inline void Quicken(Step& step, StepHandler quickened) {
  if (step.handler == quickened || step.quickenings >= kMaxQuickenings) return;
  ++step.quickenings;
  step.handler = quickened;
}

// For a quickened handler whose check has failed.
template <StepHandler kGeneral>
[[gnu::noinline]] Step* Unquicken(FastLoop& loop, Step* step) {
  step->handler = kGeneral;
  return kGeneral(loop, step);
}

// For a quickened handler that leaves one run of its step to the general one. Out of line like
// Unquicken(): inlined, the general handler would cost the quickened one registers, saved and
// restored on its common path too.
template <StepHandler kGeneral>
[[gnu::noinline]] Step* RunGenerally(FastLoop& loop, Step* step) {
  return kGeneral(loop, step);
}

}  // namespace pimora::steps
