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

#include "script/vm/interpreter/fast/handlers.h"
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

// `is_own`: the container lies in a slot of this stack (MayFollowShared()).
[[gnu::always_inline]] inline PackedContainer PackedContainerOf(RTMObject* container,
                                                                uint32_t offset, bool is_own) {
  if (!container) return {};
  // Classes built on the Array share its type code, but only an Array of that very class packs, and
  // theirs keep a limit of 0, so the code is enough.
  if (container->Type() != TypeCode::kArray) [[unlikely]] {
    // The Reference object that a variable becomes once the plain interpreter has run.
    const auto* reference = As<RTMReference>(container);
    if (!reference || !reference->Referent() || (!is_own && !MayFollowShared())) return {};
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
  return PackedContainerOf(local.object, offset, local.kind == Slot::Kind::kObject);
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
    return {.container = PackedContainerOf(stack.Global(operand.index), 0, false), .key = key};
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

// Declared in members.h. The element is seen without a window, as the look-up of the member
// through the Reference to it sees it. The key is done with before the container is looked at,
// rather than both found by KeyedContainerOf(): the handlers that inline this beside the members
// of locals and of `this` then need fewer registers, which every member would pay for.
inline Members MembersOfElement(const ShadowStack& stack, const Operand& operand) {
  const auto key_index = static_cast<uint32_t>(operand.offset);
  if (!stack.HasLocal(key_index)) return {};
  const IntegerCell* key = KeyOf(stack.LocalAt(key_index));
  if (!key) return {};
  const auto position = static_cast<uint32_t>(key->value);
  PackedContainer container;
  if (operand.path == Operand::Path::kMemberOfElementOfLocal) {
    if (!stack.HasLocal(operand.index)) return {};
    container = PackedContainerOf(stack.LocalAt(operand.index));
  } else {
    container = PackedContainerOf(stack.Global(operand.index), 0, false);
  }
  if (!container.array) return {};
  return InstanceIn(ElementObjectAt(container, position), 0);
}

// Where an operand that IsElement() leads at once, packed or an object, as FindStored() would find
// it: nothing where the element would have to be made, or FindStored() must decide.
[[gnu::always_inline]] inline ElementPlace ElementAt(const PackedContainer& container,
                                                     uint32_t position) {
  if (IntegerCell* cell = PackedCellAt(container, position)) {
    return ElementPlace::Packed(*container.array, *cell);
  }
  return {.object = ElementObjectAt(container, position)};
}

[[gnu::always_inline]] inline ElementPlace ElementAt(ShadowStack& stack, const Operand& operand) {
  const auto [container, key] = KeyedContainerOf(stack, operand);
  if (!key || !container.array) return {};
  return ElementAt(container,
                   static_cast<uint32_t>(key->value) + static_cast<uint32_t>(operand.offset));
}

// The element of an element, rows[y][x], where the step's left operand IsElementOfLocal() and is an
// Array itself, not a Reference to one, and its right one is a local that holds the Integer key:
// found as ElementAt() finds each, or nothing. The row is an object, which no packed Array holds.
[[gnu::always_inline]] inline ElementPlace ElementOfElementAt(ShadowStack& stack,
                                                              const Step& step) {
  const auto [rows, row_key] = KeyedContainerOf<false>(stack, step.left);
  if (!row_key || !rows.array || !stack.HasLocal(step.right.index)) return {};
  RTMObject* const row = ElementObjectAt(
      rows, static_cast<uint32_t>(row_key->value) + static_cast<uint32_t>(step.left.offset));
  if (!row || !IsExactly<RTMArray>(*row)) return {};
  const IntegerCell* key = KeyOf(stack.LocalAt(step.right.index));
  if (!key) return {};
  return ElementAt({.array = static_cast<RTMArray*>(row)}, static_cast<uint32_t>(key->value));
}

// The Integer of an element that ElementAt() or ElementOfElementAt() has found, a cell or an
// object: null where it is anything else, or nothing.
[[gnu::always_inline]] inline const IntegerCell* IntegerOfElement(const ElementPlace& element) {
  if (element.cell) return element.cell;
  if (!element.object || element.object->Type() != TypeCode::kInteger) return nullptr;
  return &static_cast<RTMInteger*>(element.object)->Cell();
}

// The Integer that an operand which IsElement() leads to at once, a cell or an object, as the key
// of another element: null where FindStored() must find it.
[[gnu::always_inline]] inline const IntegerCell* IntegerElementAt(ShadowStack& stack,
                                                                  const Operand& operand) {
  return IntegerOfElement(ElementAt(stack, operand));
}

// Two operands that are elements of one Array under one key variable, as in a[j + 1] := a[j],
// which the checks of StoredNumber() need to find only once. Both IsElementOfLocal().
[[gnu::always_inline]] inline bool AreOfOneContainerAndKey(const Operand& left,
                                                           const Operand& right) {
  return left.path == right.path && left.index == right.index && left.element == right.element;
}

// Two operands that name one element of a global, as in radius[i] * radius[i]: nothing can change
// between the two reads, so the element need be found only once.
[[gnu::always_inline]] inline bool IsOneGlobalElement(const Operand& left, const Operand& right) {
  return left.path == Operand::Path::kElementOfGlobal && AreOfOneContainerAndKey(left, right) &&
         left.offset == right.offset && left.adds_to_key == right.adds_to_key;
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
  return NumberInVariableObject<kKind, true>(stack.Global(static_cast<size_t>(operand.element)));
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

// Whether an Array of that very class lacks the element at the position only because it is still to
// be made, below its bound. False where a second thread may reach it, whose cells no check reads.
[[gnu::always_inline]] inline bool IsElementToBeMade(const RTMArray& array, uint32_t position) {
  if (position >= array.Bound() || !IsExactly<RTMArray>(array) || IsThreadSafeMode()) return false;
  const ValueList* objects = array.UnpackedElements();
  return objects ? !objects->At(position) : position >= array.PackedLimit();
}

// Whether ElementOfElementAt() finds nothing only because the row or its element is still to be
// made, as where the rows of a new board are filled for the first time: the general step has the
// plain interpreter make it, and the step stays quickened for the elements that follow.
[[gnu::noinline]] inline bool IsElementOfElementToBeMade(ShadowStack& stack, const Step& step) {
  const auto [rows, row_key] = KeyedContainerOf<false>(stack, step.left);
  if (!row_key || !rows.array || !stack.HasLocal(step.right.index)) return false;
  const uint32_t row_position =
      static_cast<uint32_t>(row_key->value) + static_cast<uint32_t>(step.left.offset);
  RTMObject* const row = ElementObjectAt(rows, row_position);
  if (!row) return IsElementToBeMade(*rows.array, row_position + rows.offset);
  const IntegerCell* key = KeyOf(stack.LocalAt(step.right.index));
  if (!IsExactly<RTMArray>(*row) || !key) return false;
  return IsElementToBeMade(static_cast<const RTMArray&>(*row), static_cast<uint32_t>(key->value));
}

// Where the check of QuickElementOfElement() has failed: apart, so that the quickened step keeps
// no registers for the general one.
template <StepHandler kGeneral>
[[gnu::noinline]] Step* MissElementOfElement(FastLoop& loop, Step* step) {
  if (loop.Stack().HasRoom() && IsElementOfElementToBeMade(loop.Stack(), *step)) {
    return kGeneral(loop, step);
  }
  return Unquicken<kGeneral>(loop, step);
}

// The general step of rows[y][x] for the element that ElementOfElementAt() finds.
template <StepHandler kGeneral>
[[gnu::flatten]] Step* QuickElementOfElement(FastLoop& loop, Step* step) {
  ShadowStack& stack = loop.Stack();
  const ElementPlace element = ElementOfElementAt(stack, *step);
  if (!element.Exists() || !stack.HasRoom()) [[unlikely]]
    return MissElementOfElement<kGeneral>(loop, step);
  stack.Push().SetPlace(element);
  return loop.Proceed(step->Next());
}

template <StepHandler kGeneral>
[[gnu::noinline]] void QuickenElementOfElement(ShadowStack& stack, Step& step) {
  if (IsElementOfLocal(step.left) && ElementOfElementAt(stack, step).Exists()) {
    Quicken(step, &QuickElementOfElement<kGeneral>);
  } else {
    NoteMissedQuickening<OperandSource::kStored, OperandSource::kLocal>(step);
  }
}

template <StepHandler kGeneral>
[[gnu::noinline]] void QuickenPushElement(ShadowStack& stack, Step& step) {
  if (IsElement(step.right) && ElementAt(stack, step.right).Exists()) {
    Quicken(step, &QuickPushElement<kGeneral>);
  } else {
    NoteMissedQuickening<OperandSource::kStored, OperandSource::kStored>(step);
  }
}

// ---- Elements of a container in a variable: `container[key]`, where the step has the variable as
// its operand or a step before has pushed it, as for counts[names[seed % 24]], and the key is a
// temporary, a variable, a constant, or an Integer element by a local key into an Array. Once the
// general step has found such an element it quickens to the form for the container, which checks
// only that the container is still of that kind and reached that way: a variable that holds it or
// refers to it by an elided Reference, or a link to one. A chain of References, a derived Array, a
// packed one, a missing element or a key of another kind goes back to the general step.

// The container, with the offset that the windows on the way add to a position; no object for
// anything else.
struct HeldContainer {
  RTMObject* object = nullptr;
  uint32_t offset = 0;
};

[[gnu::always_inline]] inline HeldContainer ContainerHeldBy(const Slot& variable,
                                                            uint32_t offset = 0) {
  if (variable.kind == Slot::Kind::kPlace) {
    offset += static_cast<uint32_t>(variable.window.element_offset);
  } else if (variable.kind != Slot::Kind::kObject) {
    return {};
  }
  RTMObject* container = variable.object;
  if (!container || container->Type() == TypeCode::kReference) return {};
  return {.object = container, .offset = offset};
}

template <OperandSource kSource>
constexpr bool kMayHoldContainer =
    kSource == OperandSource::kTemporary || kSource == OperandSource::kLocal;

// The container operand as the general step would find it, where it is found in that way.
template <OperandSource kSource>
[[gnu::always_inline]] inline HeldContainer KeyedContainer(ShadowStack& stack,
                                                           const Operand& operand, int depth) {
  if constexpr (kSource == OperandSource::kTemporary) {
    const Slot& pushed = stack.Top(depth);
    if (pushed.kind != Slot::Kind::kLink) return {};
    return ContainerHeldBy(*pushed.link, static_cast<uint32_t>(pushed.window.element_offset));
  } else {
    static_assert(kSource == OperandSource::kLocal);
    const Slot* variable = stack.Local(operand.index);
    return variable ? ContainerHeldBy(*variable) : HeldContainer();
  }
}

// The container and the key, once the step has room for its temporaries.
template <OperandSource kLeft, OperandSource kRight>
struct KeyedOperands {
  static constexpr int kCount = TemporariesOf(kLeft) + TemporariesOf(kRight);

  [[gnu::always_inline]] KeyedOperands(FastLoop& loop, Step& step)
      : loop(loop),
        step(step),
        container(KeyedContainer<kLeft>(loop.Stack(), step.left, kCount - 1)) {}

  // A Hash under a String, which `tag` is set to. The window of a Hash does not move its tags.
  [[gnu::always_inline]] RTMHash* Hash(const RTMString*& tag) const {
    if (!container.object || container.object->Type() != TypeCode::kHash) return nullptr;
    tag = KeyString();
    return tag ? static_cast<RTMHash*>(container.object) : nullptr;
  }

  // The element object of an Array that holds its elements as objects, under an Integer, which a
  // temporary holds in its slot.
  [[gnu::always_inline]] RTMObject* ObjectElement() const {
    if (!container.object || container.object->Type() != TypeCode::kArray ||
        !IsExactly<RTMArray>(*container.object)) {
      return nullptr;
    }
    const IntegerCell* key = nullptr;
    if constexpr (kRight == OperandSource::kTemporary) {
      Slot& slot = loop.Stack().Top();
      key = slot.kind == Slot::Kind::kInteger ? &slot.integer : nullptr;
    } else if constexpr (kRight == OperandSource::kStored) {
      // An element as the key, as in sprites[order[j]].
      key = IsElement(step.right) ? IntegerElementAt(loop.Stack(), step.right) : nullptr;
    } else {
      const ValueView view = ViewOperand<kRight>(loop, step, step.right);
      key = view.IsInteger() ? view.integer : nullptr;
    }
    if (!key) return nullptr;
    const auto& array = static_cast<const RTMArray&>(*container.object);
    const uint32_t position = static_cast<uint32_t>(key->value) + container.offset;
    const ValueList* objects = array.UnpackedElements();
    return objects && array.Admits(position) ? objects->At(position) : nullptr;
  }

  // The String that the key is or leads to. Mostly a temporary refers to one directly, as to an
  // element or a variable, or is one.
  [[gnu::always_inline]] const RTMString* KeyString() const {
    if constexpr (kRight == OperandSource::kTemporary) {
      const Slot& key = loop.Stack().Top();
      if ((key.kind == Slot::Kind::kPlace || key.kind == Slot::Kind::kObject) && key.object &&
          key.object->Type() == TypeCode::kString) [[likely]] {
        return static_cast<const RTMString*>(key.object);
      }
    }
    const ValueView key = ViewOperand<kRight>(loop, step, step.right);
    return key.IsString() ? static_cast<const RTMString*>(key.object) : nullptr;
  }

  FastLoop& loop;
  Step& step;
  HeldContainer container;
};

// Replaces the step's temporaries, none of which is an object, by a Reference to the element.
template <OperandSource kLeft, OperandSource kRight>
[[gnu::always_inline]] inline Step* PushKeyedElement(FastLoop& loop, Step* step,
                                                     RTMObject* element) {
  loop.Stack().Drop(KeyedOperands<kLeft, kRight>::kCount);
  loop.Stack().Push().SetPlace(element);
  return loop.Proceed(step->Next());
}

// The same where the key is a temporary object, which must end quietly.
template <OperandSource kLeft, OperandSource kRight>
[[gnu::noinline]] Step* PushKeyedElementForObjectKey(FastLoop& loop, Step* step,
                                                     RTMObject* element) {
  if (!loop.Stack().TryPop(KeyedOperands<kLeft, kRight>::kCount)) return loop.Defer(step);
  loop.Stack().Push().SetPlace(element);
  return loop.Proceed(step->Next());
}

// Whether the step stores an Integer constant into the temporary below it and pops it, as the
// step after a look-up does in `counts[word] += 1`. Only a store pops its result.
inline bool StoresIntegerConstant(const Step& store) {
  return !store.keeps_result && store.handler != &Plain &&
         store.left.source == OperandSource::kTemporary &&
         store.right.source == OperandSource::kConstant &&
         store.constant.kind == Slot::Kind::kInteger;
}

// That store, done on the Integer that a look-up has found, as the store's own handlers do it.
// False, having changed nothing, where it is no Integer or the operator refuses the numbers, as a
// division by zero does: then the store step has to run.
[[gnu::always_inline]] inline bool StoreConstantInto(RTMObject& value, const Step& store) {
  if (value.Type() != TypeCode::kInteger) return false;
  IntegerCell& cell = static_cast<RTMInteger&>(value).Cell();
  int64_t result = store.constant.integer.value;
  if (store.operation != kPlainAssignment &&
      !ComputeInteger(static_cast<BinaryOperator>(store.operation), cell.value, result, result)) {
    return false;
  }
  cell.Store(result);
  return true;
}

// kStores: the step after this one StoresIntegerConstant(), which this step then does as well
// where it can.
template <OperandSource kLeft, OperandSource kRight, StepHandler kGeneral, bool kStores>
[[gnu::flatten]] Step* QuickElementByTag(FastLoop& loop, Step* step) {
  using Operands = KeyedOperands<kLeft, kRight>;
  ShadowStack& stack = loop.Stack();
  if (!CanReplace(stack, Operands::kCount)) [[unlikely]]
    return Unquicken<kGeneral>(loop, step);
  const RTMString* tag = nullptr;
  RTMHash* hash = Operands(loop, *step).Hash(tag);
  if (!hash) [[unlikely]]
    return Unquicken<kGeneral>(loop, step);
  RTMObject* value = ValueUnderTag(*hash, *tag);
  // As the general step: the entry that the look-up added stays for the plain interpreter.
  if (!value) [[unlikely]]
    return loop.Defer(step);
  if (kRight == OperandSource::kTemporary && stack.Top().kind == Slot::Kind::kObject) {
    return PushKeyedElementForObjectKey<kLeft, kRight>(loop, step, value);
  }
  if constexpr (kStores) {
    const Step& store = *step->Next();
    if (StoreConstantInto(*value, store)) [[likely]] {
      stack.Drop(Operands::kCount);
      return loop.Proceed(store.Next());
    }
  }
  return PushKeyedElement<kLeft, kRight>(loop, step, value);
}

template <OperandSource kLeft, OperandSource kRight, StepHandler kGeneral>
[[gnu::flatten]] Step* QuickElementByIndex(FastLoop& loop, Step* step) {
  using Operands = KeyedOperands<kLeft, kRight>;
  ShadowStack& stack = loop.Stack();
  if (!CanReplace(stack, Operands::kCount)) [[unlikely]]
    return Unquicken<kGeneral>(loop, step);
  RTMObject* element = Operands(loop, *step).ObjectElement();
  if (!element) [[unlikely]]
    return Unquicken<kGeneral>(loop, step);
  return PushKeyedElement<kLeft, kRight>(loop, step, element);  // An Integer key is in its slot.
}

// For the general step, once it has found its element, which is no cell.
template <OperandSource kLeft, OperandSource kRight, StepHandler kGeneral>
[[gnu::noinline]] void QuickenKeyedElement(FastLoop& loop, Step& step) {
  const KeyedOperands<kLeft, kRight> operands(loop, step);
  const RTMString* tag = nullptr;
  if (kRight != OperandSource::kStored && operands.Hash(tag)) {
    Quicken(step, step.next && StoresIntegerConstant(*step.next)
                      ? &QuickElementByTag<kLeft, kRight, kGeneral, true>
                      : &QuickElementByTag<kLeft, kRight, kGeneral, false>);
  } else if (operands.ObjectElement()) {
    Quicken(step, &QuickElementByIndex<kLeft, kRight, kGeneral>);
  } else if (step.quickenings < kMaxQuickenings) {
    ++step.quickenings;
  }
}

// TargetOfReferenceTo() of an element, which finds at once the commonest one in an Array of
// References: a Reference that leads straight to an instance, where the chain ends.
[[gnu::always_inline]] inline Target TargetOfElement(const ElementPlace& place) {
  if (const auto* reference = place.cell ? nullptr : As<RTMReference>(place.object)) {
    RTMObject* referent = reference->Referent();
    if (referent && !As<RTMReference>(referent)) [[likely]]
      return {.object = referent, .window = reference->Window()};
  }
  return TargetOfReferenceTo(place);
}

// Binds a Reference just declared, and bound to nothing yet, to the element or member that the
// operand names, as `Type& name := element` binds it: to the final target, with the windows on the
// way. False, having changed nothing, where that leads to no object (an empty element, a number
// in a packed Array), which the plain interpreter decides. With a second thread the caller must
// make the binding a real Reference at once (NeedsRealReference()).
[[gnu::always_inline]] inline bool BindToStored(FastLoop& loop, Slot& variable,
                                                const Operand& operand) {
  const Target target = TargetOfElement(FindStored(loop, operand));
  if (!target.object) return false;
  variable.SetPlace(target.object, target.window);
  variable.is_variable = true;
  return true;
}

}  // namespace pimora::steps
