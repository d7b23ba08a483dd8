// Members of instances as operands of quickened steps: `b.mass`, where `b` is a variable that holds
// or refers to an instance, and `size` in a method, which is a member of `this`.
//
// The check finds a member only where the general look-up would find the same object: the variable
// holds the instance, refers to it by an elided Reference, or holds a Reference that leads straight
// to it, and the member exists. Anything else, a
// chain of References, a structure without a class, an element still to be made, leaves the step to
// the general handler, which decides as before.
#pragma once

#include "script/vm/interpreter/fast/operands.h"

namespace pimora::steps {

inline bool IsMemberPath(Operand::Path path) {
  return path == Operand::Path::kMemberOfLocal || path == Operand::Path::kMemberOfThis;
}

// The member that the operand names, or null where the general look-up must decide.
[[gnu::always_inline]] inline RTMObject* MemberAt(ShadowStack& stack, const Operand& operand) {
  if (operand.path != Operand::Path::kMemberOfLocal) {
    if (operand.path != Operand::Path::kMemberOfThis || !stack.HasThis()) return nullptr;
  }
  if (!stack.HasLocal(operand.index)) [[unlikely]]
    return nullptr;
  const Slot* local = &stack.LocalAt(operand.index);
  auto position = static_cast<uint32_t>(operand.element);
  if (local->kind == Slot::Kind::kLink) {
    // A variable bound to one of the caller's. The loop links only to numbers, so this finds no
    // instance today; it is followed so that the check stays what the general look-up does.
    position += static_cast<uint32_t>(local->window.element_offset);
    local = local->link;
  }
  RTMObject* container = local->object;
  if (local->kind == Slot::Kind::kPlace) [[likely]] {
    position += static_cast<uint32_t>(local->window.element_offset);
  } else if (local->kind != Slot::Kind::kObject) {
    return nullptr;
  } else if (auto* reference = As<RTMReference>(container)) {
    // Thread-safe mode makes every Reference in a variable an object.
    position += static_cast<uint32_t>(reference->Window().element_offset);
    container = reference->Referent();
  }
  if (!container || !IsInstance(*container)) return nullptr;
  return static_cast<RTMStructure*>(container)->Elements().At(position);
}

// opLoad of a member: PushStored() once it has found one. `step.fallback` holds PushStored().
Step* PushMember(FastLoop& loop, Step* step);
[[gnu::noinline]] void QuickenPushMember(ShadowStack& stack, Step& step, StepHandler general);

}  // namespace pimora::steps
