// Quickened element operands: a step whose operand is local[index][local[element] + offset], or
// the same element of a global, and has found there a cell of a packed Array, or a number object
// of an Array that keeps objects, looks for it again with a short check, as numbers.h does for
// locals, and goes back to FindStored() when the check fails. A global number is found the same
// way.
//
// The check accepts only what FindStored() would find as that very element: a container that is
// the Array or a Reference to it, an Array of exactly that class, still packed (which a second
// thread makes it stop being) for a cell, a key variable that holds an Integer, and a position
// within both the bound and the elements. Anything else, a missing element the plain interpreter
// adds or an index that it fails on, is the general handler's. A cell holds its own mask, which
// IntegerCell::Store keeps. The operand's form is looked at only when the step is quickened, since
// a step keeps it; and two operands under the same container and key variables share the checks of
// both.
#pragma once

#include <algorithm>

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

// The packed Array that a container variable is or refers to, with the offset that their windows
// add to a position. No Array where it is anything else.
struct PackedContainer {
  RTMArray* array = nullptr;
  uint32_t offset = 0;
};

[[gnu::always_inline]] inline PackedContainer PackedContainerOf(RTMObject* container,
                                                                uint32_t offset) {
  if (!container) return {};
  // Classes built on the Array share its type code, but only an Array of that very class packs, and
  // theirs keep a limit of 0, so the code is enough.
  if (container->Type() != TypeCode::kArray) [[unlikely]] {
    // The Reference object that a variable becomes once the plain interpreter has run.
    const auto* reference = As<RTMReference>(container);
    if (!reference || !reference->Referent()) return {};
    offset += static_cast<uint32_t>(reference->Window().element_offset);
    container = reference->Referent();
    if (container->Type() != TypeCode::kArray) return {};
  }
  return {.array = static_cast<RTMArray*>(container), .offset = offset};
}

[[gnu::always_inline]] inline PackedContainer PackedContainerOf(const Slot& local) {
  if (local.kind < Slot::Kind::kPlace) return {};
  // A variable that is the Array itself has no window.
  auto offset =
      static_cast<uint32_t>(local.kind == Slot::Kind::kPlace ? local.window.element_offset : 0);
  return PackedContainerOf(local.object, offset);
}

// The container of an operand that IsElement(), and its key: nothing where either is not there.
struct KeyedContainer {
  PackedContainer container;
  const IntegerCell* key = nullptr;
};

template <bool kOfGlobal>
[[gnu::always_inline]] inline KeyedContainer KeyedContainerOf(const ShadowStack& stack,
                                                              const Operand& operand) {
  const auto key_index = static_cast<uint32_t>(operand.element);
  if (!stack.HasLocal(key_index)) return {};
  const IntegerCell* key = KeyOf(stack.LocalAt(key_index));
  if constexpr (kOfGlobal) {
    return {.container = PackedContainerOf(stack.Global(operand.index), 0), .key = key};
  } else {
    if (!stack.HasLocal(operand.index)) return {};
    return {.container = PackedContainerOf(stack.LocalAt(operand.index)), .key = key};
  }
}

// The elements of locals come first, since they are the commonest.
[[gnu::always_inline]] inline KeyedContainer KeyedContainerOf(const ShadowStack& stack,
                                                              const Operand& operand) {
  if (operand.path == Operand::Path::kElementOfLocal) [[likely]]
    return KeyedContainerOf<false>(stack, operand);
  return KeyedContainerOf<true>(stack, operand);
}

// Whether every position below the limit names a cell that this loop may use: the Array is still
// packed (its limit is not 0) and no second thread may unpack it.
[[gnu::always_inline]] inline bool IsBelowPackedLimit(const RTMArray& array, uint32_t position) {
  return position < array.PackedLimit() && !IsThreadSafeMode();
}

// The cell at the position, which the container's window has moved, if the Array is packed and
// holds one there below its bound.
[[gnu::always_inline]] inline IntegerCell* PackedCellAt(const PackedContainer& container,
                                                        uint32_t position) {
  position += container.offset;
  if (!IsBelowPackedLimit(*container.array, position)) return nullptr;
  return &container.array->PackedCellsBelowLimit()[position];
}

// The object that an Array of that very class, whose elements are objects, holds at the position,
// which the container's window has moved: null where it has none there yet, or is packed.
[[gnu::always_inline]] inline RTMObject* ElementObjectAt(const PackedContainer& container,
                                                         uint32_t position) {
  const RTMArray& array = *container.array;
  position += container.offset;
  const ValueList* objects = array.UnpackedElements();
  if (!objects || position >= array.Bound() || !IsExactly<RTMArray>(array)) return nullptr;
  return objects->At(position);
}

// Where an operand that IsElement() leads at once, packed or an object, as FindStored() would find
// it: nothing where the element would have to be made, or FindStored() must decide.
[[gnu::always_inline]] inline ElementPlace ElementAt(ShadowStack& stack, const Operand& operand) {
  const auto [container, key] = KeyedContainerOf(stack, operand);
  if (!key || !container.array) return {};
  const auto position = static_cast<uint32_t>(key->value) + static_cast<uint32_t>(operand.offset);
  if (IntegerCell* cell = PackedCellAt(container, position)) {
    return ElementPlace::Packed(*container.array, *cell);
  }
  return {.object = ElementObjectAt(container, position)};
}

// Two operands that are elements of one Array under one key variable, as in a[j + 1] := a[j],
// which the checks of StoredNumber() need to find only once. Both IsElementOfLocal().
[[gnu::always_inline]] inline bool AreOfOneContainerAndKey(const Operand& left,
                                                           const Operand& right) {
  return left.path == right.path && left.index == right.index && left.element == right.element;
}

struct PackedPair {
  IntegerCell* left = nullptr;
  IntegerCell* right = nullptr;
};

// StoredNumber() of both Integers, where AreOfOneContainerAndKey(): null for both unless each is
// found.
[[gnu::always_inline]] inline PackedPair PackedPairAt(ShadowStack& stack, const Operand& left,
                                                      const Operand& right) {
  const auto [container, key] = KeyedContainerOf<false>(stack, left);
  if (!key || !container.array) return {};
  const uint32_t base = static_cast<uint32_t>(key->value) + container.offset;
  const uint32_t left_position = base + static_cast<uint32_t>(left.offset);
  const uint32_t right_position = base + static_cast<uint32_t>(right.offset);
  const RTMArray& array = *container.array;
  if (!IsBelowPackedLimit(array, std::max(left_position, right_position))) return {};
  const PackedIntegers& packed = array.PackedCellsBelowLimit();
  return {&packed[left_position], &packed[right_position]};
}

// Only Integers are packed; other numbers are the objects of an Array.
template <NumberKind kKind, bool kOfGlobal>
[[gnu::always_inline]] inline NumberOf<kKind>* ElementNumber(ShadowStack& stack,
                                                             const Operand& operand) {
  const auto [container, key] = KeyedContainerOf<kOfGlobal>(stack, operand);
  if (!key || !container.array) return nullptr;
  const auto position = static_cast<uint32_t>(key->value) + static_cast<uint32_t>(operand.offset);
  if constexpr (kKind == NumberKind::kInteger) {
    return PackedCellAt(container, position);
  } else {
    return NumberInObject<kKind>(ElementObjectAt(container, position));
  }
}

template <NumberKind kKind>
[[gnu::always_inline]] inline NumberOf<kKind>* StoredNumber(ShadowStack& stack,
                                                            const Operand& operand) {
  return ElementNumber<kKind, false>(stack, operand);
}

template <NumberKind kKind>
[[gnu::always_inline]] inline NumberOf<kKind>* GlobalNumber(ShadowStack& stack,
                                                            const Operand& operand) {
  if (operand.path == Operand::Path::kElementOfGlobal)
    return ElementNumber<kKind, true>(stack, operand);
  return NumberInVariableObject<kKind>(stack.Global(static_cast<size_t>(operand.element)));
}

// Where a stored operand has missed the quickened form: a step keeps trying only as often as it
// may switch, so that one whose element is an object, or another member, soon stops looking.
template <OperandSource kLeft, OperandSource kRight>
[[gnu::always_inline]] inline void NoteMissedQuickening(Step& step) {
  if constexpr (kLeft == OperandSource::kStored || kRight == OperandSource::kStored) {
    if (step.quickenings < kMaxQuickenings) ++step.quickenings;
  }
}

// PushStored() for an element that the check finds: an elided Reference to its cell or object.
template <StepHandler kGeneral>
[[gnu::flatten]] Step* QuickPushElement(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const ElementPlace element = ElementAt(stack, step->right);
  if (!element.Exists() || !stack.HasRoom()) [[unlikely]]
    return Unquicken<kGeneral>(loop, step);
  stack.Push().SetPlace(element);
  return loop.Proceed(step->Next());
}

template <StepHandler kGeneral>
[[gnu::noinline]] void QuickenPushElement(ShadowStack& stack, Step& step) {
  if (IsElement(step.right) && ElementAt(stack, step.right).Exists()) {
    Quicken(step, &QuickPushElement<kGeneral>);
  } else {
    NoteMissedQuickening<OperandSource::kStored, OperandSource::kStored>(step);
  }
}

}  // namespace pimora::steps
