// Quickened element operands: a step whose operand is local[index][local[element] + offset] and has
// found there a cell of a packed Array looks for the cell again with a short check, as numbers.h
// does for locals, and goes back to FindStored() when the check fails.
//
// The check accepts only what FindStored() would find as that very cell: a container variable that
// is the Array or a Reference to it, an Array of exactly that class still packed (which a second
// thread makes it stop being), a key variable that holds an Integer, and a position within both
// the bound and the cells. Anything else, a missing element the plain interpreter adds or an index
// that it fails on, is the general handler's. A cell holds its own mask, which IntegerCell::Store
// keeps.
#pragma once

#include "script/vm/interpreter/fast/numbers.h"

namespace pimora::steps {

// An Integer in the key's slot, or in the object that the variable has become.
[[gnu::always_inline]] inline const IntegerCell* KeyOf(const Slot& key) {
  if (key.kind == Slot::Kind::kInteger) [[likely]]
    return &key.integer;
  if (key.kind != Slot::Kind::kObject || !key.object || key.object->Type() != TypeCode::kInteger)
    return nullptr;
  return &static_cast<RTMInteger*>(key.object)->Cell();
}

[[gnu::always_inline]] inline ElementPlace PackedElementAt(ShadowStack& stack,
                                                           const Operand& operand) {
  if (operand.path != Operand::Path::kElementOfLocal) return {};
  const auto key_index = static_cast<uint32_t>(operand.element);
  if (!stack.HasLocal(operand.index) || !stack.HasLocal(key_index)) return {};
  const Slot& local = stack.LocalAt(operand.index);
  const Slot& key = stack.LocalAt(key_index);
  if (local.kind < Slot::Kind::kPlace) return {};
  const IntegerCell* key_value = KeyOf(key);
  RTMObject* container = local.object;
  if (!key_value || !container) return {};
  auto position = static_cast<uint32_t>(key_value->value) + static_cast<uint32_t>(operand.offset);
  // A variable that is the Array itself has no window.
  if (local.kind == Slot::Kind::kPlace)
    position += static_cast<uint32_t>(local.window.element_offset);
  if (!IsExactly<RTMArray>(*container)) [[unlikely]] {
    // The Reference object that a variable becomes once the plain interpreter has run.
    const auto* reference = As<RTMReference>(container);
    if (!reference || !reference->Referent()) return {};
    position += static_cast<uint32_t>(reference->Window().element_offset);
    container = reference->Referent();
    if (!IsExactly<RTMArray>(*container)) return {};
  }
  auto& array = static_cast<RTMArray&>(*container);
  const PackedIntegers* packed = array.PackedElements();
  if (!packed || position >= array.Bound() || position >= packed->size()) return {};
  return ElementPlace::Packed(array, (*packed)[position]);
}

template <NumberKind kKind>
[[gnu::always_inline]] inline NumberOf<kKind>* StoredNumber(ShadowStack& stack,
                                                            const Operand& operand) {
  if constexpr (kKind == NumberKind::kInteger) {
    return PackedElementAt(stack, operand).cell;
  } else {
    return nullptr;  // Only Integers are packed.
  }
}

// Where a stored operand has missed the quickened form: a step keeps trying only as often as it
// may switch, so that one whose element is an object, or another member, soon stops looking.
template <OperandSource kLeft, OperandSource kRight>
[[gnu::always_inline]] inline void NoteMissedQuickening(Step& step) {
  if constexpr (kLeft == OperandSource::kStored || kRight == OperandSource::kStored) {
    if (step.quickenings < kMaxQuickenings) ++step.quickenings;
  }
}

// PushStored() for an element that the check finds: an elided Reference to its cell.
template <StepHandler kGeneral>
[[gnu::flatten]] Step* QuickPushElement(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const ElementPlace element = PackedElementAt(stack, step->right);
  if (!element.cell || !stack.HasRoom()) [[unlikely]]
    return Unquicken<kGeneral>(loop, step);
  stack.Push().SetPlace(element);
  return loop.Proceed(step + 1);
}

template <StepHandler kGeneral>
[[gnu::noinline]] void QuickenPushElement(ShadowStack& stack, Step& step) {
  if (PackedElementAt(stack, step.right).cell) {
    Quicken(step, &QuickPushElement<kGeneral>);
  } else {
    NoteMissedQuickening<OperandSource::kStored, OperandSource::kStored>(step);
  }
}

}  // namespace pimora::steps
