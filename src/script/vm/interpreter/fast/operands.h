// How handlers reach their operands and the elements of containers.
#pragma once

#include <type_traits>
#include <typeinfo>

#include "script/object/types/structure.h"
#include "script/object/values/hash.h"
#include "script/vm/interpreter/fast/fast_loop.h"

namespace pimora {

// Derived classes may index in their own way. Comparing addresses can only err towards "no".
template <typename T>
bool IsExactly(const RTMObject& object) {
  return &typeid(object) == &typeid(T);
}

inline bool IsInstance(const RTMObject& object) {
  return IsExactly<RTMStructure>(object) && object.GetClassInfo();
}

// These find nothing unless the element exists or is a number or a String that can be made.
ElementPlace MakeElement(RTMArray& array, int32_t index);
RTMObject* FindElementByTag(RTMObject* container, const RTMString& tag);
// FindElementByTag() of a Hash, inline. The plain interpreter would add the entry too, so that is
// no reason not to defer afterwards.
[[gnu::always_inline]] inline RTMObject* ValueUnderTag(RTMHash& hash, const RTMString& tag) {
  RTMStrTagEntry& entry = hash.FindOrAddEntry(tag.View());
  if (entry.Value()) [[likely]]
    return entry.Value();
  return IsScalar(hash.ElementPrototype()) ? hash.GetOrMakeValue(entry) : nullptr;
}
// For local[local] where the key is not an Integer that indexes an Array: a Hash's element under a
// String, and otherwise what FastLoop::FindStored finds.
ElementPlace FindByTagOrStored(FastLoop& loop, RTMObject* container, const Operand& operand);

// A packed Array leaves to the plain interpreter any element that it would have to unpack for.
[[gnu::always_inline]] inline ElementPlace FindPackedElement(RTMArray& array,
                                                             const PackedIntegers& packed,
                                                             uint32_t position) {
  if (position < packed.size()) return ElementPlace::Packed(array, packed[position]);
  return MakeElement(array, static_cast<int32_t>(position));
}

[[gnu::always_inline]] inline ElementPlace FindElement(const Target& container, int32_t index) {
  if (!container.object) return {};
  const uint32_t position =
      static_cast<uint32_t>(index) + static_cast<uint32_t>(container.window.element_offset);
  if (IsInstance(*container.object)) {
    return {.object = static_cast<RTMStructure*>(container.object)->Elements().At(position)};
  }
  if (!IsExactly<RTMArray>(*container.object)) return {};

  auto& array = static_cast<RTMArray&>(*container.object);
  if (!array.Admits(position)) return {};
  const ValueList* objects = array.UnpackedElements();
  if (!objects) [[unlikely]] {
    if (const PackedIntegers* packed = array.PackedElements()) {
      return FindPackedElement(array, *packed, position);
    }
    objects = &array.Elements();  // Another thread may reach it: it becomes objects at once.
  }
  RTMObject* element = objects->At(position);
  return element ? ElementPlace{.object = element}
                 : MakeElement(array, static_cast<int32_t>(position));
}

[[gnu::always_inline]] inline ElementPlace FindElement(const Target& container, ValueView key) {
  if (key.IsInteger()) return FindElement(container, static_cast<int32_t>(key.integer->value));
  if (!key.IsString()) return {};
  return {.object = FindElementByTag(container.object, static_cast<RTMString&>(*key.object))};
}

// The commonest forms of FastLoop::FindStored: a local, or `this`, that is a container or leads
// straight to one. Without kLooksFurther, nothing where it would look further, which it does by a
// call: a handler that needs no call of its own then saves no registers, and leaves the rest to a
// general one, since this changes nothing.
template <bool kLooksFurther = true>
[[gnu::always_inline]] inline ElementPlace FindStored(FastLoop& loop, const Operand& operand) {
  const auto look_further = [&]() -> ElementPlace {
    if constexpr (kLooksFurther) {
      return loop.FindStored(operand);
    } else {
      return {};
    }
  };
  if (operand.path > Operand::Path::kElementOfLocal &&
      (operand.path != Operand::Path::kMemberOfThis || !loop.Stack().HasThis())) {
    return look_further();
  }
  const Slot* local = loop.Stack().Local(operand.index);
  if (!local || local->kind < Slot::Kind::kPlace || !local->object) return look_further();
  RTMObject* container = local->object;
  auto position =
      static_cast<uint32_t>(local->kind == Slot::Kind::kPlace ? local->window.element_offset : 0);
  if (const auto* reference = As<RTMReference>(container); reference && reference->Referent()) {
    if (local->kind == Slot::Kind::kPlace && !MayFollowShared()) [[unlikely]]
      return look_further();
    position += static_cast<uint32_t>(reference->Window().element_offset);
    container = reference->Referent();
  }

  RTMObject* element = nullptr;
  if (operand.path != Operand::Path::kElementOfLocal) {
    position += static_cast<uint32_t>(operand.element);
    if (IsInstance(*container))
      element = static_cast<RTMStructure*>(container)->Elements().At(position);
  } else if (const Slot* key = loop.Stack().Local(static_cast<uint32_t>(operand.element));
             key && key->kind == Slot::Kind::kInteger && IsExactly<RTMArray>(*container)) {
    position += static_cast<uint32_t>(key->integer.value) + static_cast<uint32_t>(operand.offset);
    auto& array = static_cast<RTMArray&>(*container);
    if (const ValueList* objects = array.UnpackedElements()) [[likely]] {
      if (position < array.Bound()) element = objects->At(position);
    } else if (const PackedIntegers* packed = array.PackedElements();
               packed && position < array.Bound() && position < packed->size()) {
      return ElementPlace::Packed(array, (*packed)[position]);
    }
  } else if constexpr (kLooksFurther) {
    return FindByTagOrStored(loop, container, operand);
  } else {
    return {};
  }
  return element ? ElementPlace{.object = element} : look_further();
}

constexpr int TemporariesOf(OperandSource source) { return source == OperandSource::kTemporary; }

// `depth` says where a temporary lies, and the caller has made sure that it is there.
template <OperandSource kSource>
[[gnu::always_inline]] inline ValueView ViewOperand(FastLoop& loop, Step& step,
                                                    const Operand& operand, int depth = 0) {
  if constexpr (kSource == OperandSource::kTemporary) {
    return ViewOf(loop.Stack().Top(depth));
  } else if constexpr (kSource == OperandSource::kLocal) {
    Slot* variable = loop.Stack().Local(operand.index);
    return variable ? ViewOf(*variable) : ValueView();
  } else if constexpr (kSource == OperandSource::kConstant) {
    return ViewOf(step.constant);
  } else {
    return ViewOf(FindStored(loop, operand));
  }
}

// The slot that holds the object that the slot is, or leads to through elided References without
// windows: the value that SizedValueOf() measures, or a Reference object that leads to it. Null
// otherwise.
[[gnu::always_inline]] inline const Slot* WholeSlotOf(const Slot& start) {
  const Slot* slot = &start;
  while (slot->kind == Slot::Kind::kLink && slot->window == ObjectWindow()) slot = slot->link;
  const bool is_whole = slot->kind == Slot::Kind::kObject ||
                        (slot->kind == Slot::Kind::kPlace && slot->window == ObjectWindow());
  return is_whole ? slot : nullptr;
}

[[gnu::always_inline]] inline RTMObject* WholeObjectOf(const Slot& start) {
  const Slot* slot = WholeSlotOf(start);
  return slot ? slot->object : nullptr;
}

// What SizeOf measures of the value that the slot is or leads to: a String or an Array reached
// through References without windows. Null where it leaves the size to the plain interpreter, as
// for any Reference object beside other script threads: even one of this stack's own may lead to
// an element that another thread ends by assigning to its Array, while the size is read without
// the lock (MayFollowShared()). Only a Reference object costs a call, to add up the windows of its
// chain.
[[gnu::always_inline]] inline RTMObject* SizedValueOf(const Slot& start) {
  const Slot* slot = WholeSlotOf(start);
  RTMObject* value = slot ? slot->object : nullptr;
  if (const auto* reference = As<RTMReference>(value)) {
    if (!MayFollowShared()) [[unlikely]]
      return nullptr;
    value = reference->ChainWindow() == ObjectWindow() ? FinalValue(value) : nullptr;
  }
  return value;
}

// The count of an Array's elements, as SizeOf gives it, where the loop may count them: not while
// another thread may be making objects of its cells. -1 otherwise.
[[gnu::always_inline]] inline int64_t CountOfElements(const RTMArray& array) {
  if (const ValueList* objects = array.UnpackedElements()) {
    return static_cast<int64_t>(objects->size());
  }
  const PackedIntegers* packed = array.PackedElements();
  return packed ? static_cast<int64_t>(packed->size()) : -1;
}

// Whether a step can take that many temporaries and push a result: popping one makes the room for
// the result, so only a step that pops none needs HasRoom().
[[gnu::always_inline]] inline bool CanReplace(const ShadowStack& stack, int count) {
  return count > 0 ? stack.HasTemporaries(count) : stack.HasRoom();
}

// Makes the slot an elided Reference to the target.
inline void Designate(Slot& slot, const Target& target) {
  if (target.number) {
    slot.SetLink(*target.number, target.window);
  } else {
    slot.SetPlace(target.object, target.window);
  }
}

// A Reference keeps its referent alive when another thread makes the owner let go, and an elided
// one does not. So a variable bound to `source` must become an object at once, unless the referent
// is already held by this thread's own stack. A call makes only such parameters objects
// (ShadowStack::MakeParametersReal()), and its frame may stay virtual.
inline bool NeedsRealReference(const Slot& source) {
  return source.kind != Slot::Kind::kLink && IsThreadSafeMode();
}

// Calls choose(source) with the source as a compile-time constant.
template <typename Choose>
StepHandler WithSource(const Operand& operand, Choose choose) {
  using enum OperandSource;
  switch (operand.source) {
    case kTemporary:
      return choose(std::integral_constant<OperandSource, kTemporary>());
    case kLocal:
      return choose(std::integral_constant<OperandSource, kLocal>());
    case kConstant:
      return choose(std::integral_constant<OperandSource, kConstant>());
    default:
      return choose(std::integral_constant<OperandSource, kStored>());
  }
}

// The same with choose(left, right), for the pairs that the decoder makes.
template <typename Choose>
StepHandler WithSources(const Step& step, Choose choose) {
  using enum OperandSource;
  return WithSource(step.left, [&]<typename Left>(Left left) {
    return WithSource(step.right, [&]<typename Right>(Right right) -> StepHandler {
      if constexpr (Left() == kConstant || (Left() != kTemporary && Right() == kTemporary)) {
        return nullptr;
      } else {
        return choose(left, right);
      }
    });
  });
}

}  // namespace pimora
