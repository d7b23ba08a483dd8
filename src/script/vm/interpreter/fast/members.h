// Members of instances as operands of quickened steps: `b.mass`, where `b` is a variable that holds
// or refers to an instance, `size` in a method, which is a member of `this`, and
// `records[i].score`, a member of an instance that an Array holds.
//
// The check finds a member only where the general look-up would find the same object: the variable
// holds the instance, refers to it by an elided Reference, or holds a Reference that leads straight
// to it, and the member exists. Anything else, a
// chain of References, a structure without a class, an element still to be made, leaves the step to
// the general handler, which decides as before.
#pragma once

#include "script/vm/interpreter/fast/operands.h"

namespace pimora::steps {

// `records[i].score`, a member of an element of a local's or a global's Array under a local key.
inline bool IsMemberOfElement(Operand::Path path) {
  return path == Operand::Path::kMemberOfElementOfLocal ||
         path == Operand::Path::kMemberOfElementOfGlobal;
}

inline bool IsMemberPath(Operand::Path path) {
  return path == Operand::Path::kMemberOfLocal || path == Operand::Path::kMemberOfThis ||
         IsMemberOfElement(path);
}

// Of a member of an element, the operand that names the element itself.
inline Operand ElementOperandOf(const Operand& member) {
  const bool of_local = member.path == Operand::Path::kMemberOfElementOfLocal;
  return {.source = OperandSource::kStored,
          .path = of_local ? Operand::Path::kElementOfLocal : Operand::Path::kElementOfGlobal,
          .index = member.index,
          .element = member.offset};
}

// The instance whose members an operand names, and where in its list they begin.
struct Members {
  // Null where the general look-up must decide.
  RTMObject* At(const Operand& operand) const {
    if (!instance) return nullptr;
    return instance->Elements().At(offset + static_cast<uint32_t>(operand.element));
  }

  RTMStructure* instance = nullptr;
  uint32_t offset = 0;
};

// The instance that the container is, with the offset of the window through which it is seen.
[[gnu::always_inline]] inline Members InstanceIn(RTMObject* container, uint32_t offset) {
  if (!container || !IsInstance(*container)) return {};
  return {.instance = static_cast<RTMStructure*>(container), .offset = offset};
}

// MembersOf() of a variable that is no elided Reference straight to its instance.
[[gnu::always_inline]] inline Members MembersBehind(const Slot& variable) {
  const Slot* local = &variable;
  uint32_t offset = 0;
  if (local->kind == Slot::Kind::kLink) {
    // A variable bound to one of the caller's. The loop links only to numbers, so this finds no
    // instance today; it is followed so that the check stays what the general look-up does.
    offset += static_cast<uint32_t>(local->window.element_offset);
    local = local->link;
  }
  RTMObject* container = local->object;
  if (local->kind == Slot::Kind::kPlace) {
    offset += static_cast<uint32_t>(local->window.element_offset);
  } else if (local->kind != Slot::Kind::kObject) {
    return {};
  } else if (auto* reference = As<RTMReference>(container)) {
    // Thread-safe mode makes every Reference in a variable an object.
    offset += static_cast<uint32_t>(reference->Window().element_offset);
    container = reference->Referent();
  }
  return InstanceIn(container, offset);
}

// MembersOf() of an operand that IsMemberOfElement(): the instance that the Array holds as an
// object under the key, as the general look-up would find it. Defined in elements.h, whose checks
// of the Array and the key it shares.
inline Members MembersOfElement(const ShadowStack& stack, const Operand& operand);

// A variable that refers to its instance by an elided Reference, as a bound `Body& b` and `this`
// mostly do, is asked for first: its slot then costs one test of its kind before the instance.
// Without kOfElements, nothing for a member of an element, for a handler that has one of its own.
template <bool kOfElements = true>
[[gnu::always_inline]] inline Members MembersOf(ShadowStack& stack, const Operand& operand) {
  if (operand.path != Operand::Path::kMemberOfLocal) {
    if (operand.path != Operand::Path::kMemberOfThis) [[unlikely]] {
      if (!kOfElements || !IsMemberOfElement(operand.path)) return {};
      return MembersOfElement(stack, operand);
    }
    if (!stack.HasThis()) return {};
  }
  if (!stack.HasLocal(operand.index)) [[unlikely]]
    return {};
  const Slot& local = stack.LocalAt(operand.index);
  if (local.kind != Slot::Kind::kPlace) [[unlikely]]
    return MembersBehind(local);
  return InstanceIn(local.object, static_cast<uint32_t>(local.window.element_offset));
}

// The member that the operand names, or null where the general look-up must decide.
[[gnu::always_inline]] inline RTMObject* MemberAt(ShadowStack& stack, const Operand& operand) {
  return MembersOf(stack, operand).At(operand);
}

// Two operands that are members of one variable, or both of `this`, as in `p.x += p.vx`, or of one
// element under one key variable: their instance need be found only once.
inline bool AreMembersOfOne(const Operand& left, const Operand& right) {
  return IsMemberPath(left.path) && left.path == right.path && left.index == right.index &&
         (!IsMemberOfElement(left.path) || left.offset == right.offset);
}

// opLoad of a member: PushStored() once it has found one. `step.fallback` holds PushStored().
Step* PushMember(FastLoop& loop, Step* step);
Step* PushMemberOfElement(FastLoop& loop, Step* step);
[[gnu::noinline]] void QuickenPushMember(ShadowStack& stack, Step& step, StepHandler general);

}  // namespace pimora::steps
