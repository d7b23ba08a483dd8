// One position of the value stack as the fast loop holds it, and how to see what it stands for.
#pragma once

#include <cassert>

#include "script/object/values/array.h"
#include "script/object/values/integer.h"
#include "script/object/values/real.h"
#include "script/object/values/reference.h"

namespace pimora {

struct Step;

// Where an element lies: an object, or a number that an Array keeps packed. Neither when missing.
// Small enough to be returned in registers.
struct ElementPlace {
  static ElementPlace Packed(RTMArray& array, IntegerCell& cell) {
    return {.object = &array, .cell = &cell};
  }

  bool Exists() const { return object != nullptr; }
  RTMArray& Array() const { return static_cast<RTMArray&>(*object); }

  RTMObject* object = nullptr;  // Or the Array that keeps it packed, if `cell` is set.
  IntegerCell* cell = nullptr;
};

// Whether the value is a number or a String, whose type codes are those from kInteger to kString.
inline bool IsScalar(const RTMObject* value) {
  return value && value->Type() >= TypeCode::kInteger && value->Type() <= TypeCode::kString;
}

// Whether ending the object, which nothing refers to, runs no code and changes nothing else: an
// instance of a script class without destructors whose members are numbers and Strings, none of
// them referred to.
bool EndsAsQuietInstance(const RTMObject& object);

struct Slot {
  // All but kObject stand for an object that has not been made.
  enum class Kind : uint8_t {
    kInteger,
    kReal,
    kReturnAddress,  // An Integer, with the step that it leads to.
    kPacked,         // A Reference to a packed element, in no referrer list.
    kLink,           // A Reference to a variable in a lower slot.
    kPlace,          // A Reference to an object, or to nothing, that is in no referrer list.
    kObject,
  };

  struct ReturnPoint {
    uint32_t address;
    Step* step;
  };

  // While a slot leads to a cell no handler has an Array unpack its elements (handlers that may,
  // do so only once a second thread has switched packing off, when no slot leads to a cell), so the
  // cell stays valid until Materialize() makes the Reference.
  struct PackedPoint {
    IntegerCell* cell;
    RTMArray* array;
  };

  void SetInteger(int64_t value, uint64_t mask = kInt64Mask) {
    kind = Kind::kInteger;
    integer.value = value;
    integer.mask = mask;
  }

  void SetReal(double value) {
    kind = Kind::kReal;
    real = value;
  }

  void SetLink(Slot& variable, ObjectWindow part = {}) {
    kind = Kind::kLink;
    link = &variable;
    window = part;
    is_variable = false;
  }

  void SetPlace(RTMObject* referent, ObjectWindow part = {}) {
    kind = Kind::kPlace;
    object = referent;
    window = part;
    is_variable = false;
  }

  void SetPlace(const ElementPlace& place) {
    if (!place.cell) {
      SetPlace(place.object);
      return;
    }
    assert(!IsThreadSafeMode() && !place.Array().UnpackedElements() &&
           place.Array().PackedCell(place.Array().IndexOfPacked(*place.cell)) == place.cell &&
           "a slot leads only to a cell of a packed Array, which no second thread may unpack");
    kind = Kind::kPacked;
    packed = {place.cell, &place.Array()};
    window = {};
    is_variable = false;
  }

  bool IsElidedReference() const { return kind >= Kind::kPacked && kind <= Kind::kPlace; }
  bool IsReference() const {
    return IsElidedReference() || (kind == Kind::kObject && As<RTMReference>(object));
  }

  // Whether releasing this runs no code, ends nothing else and changes no Reference: a number, a
  // String, or a Reference that owns nothing, none of them referred to. That is what a temporary
  // mostly is, and what handlers ask of the values that they pop.
  bool EndsQuietly() const {
    if (kind != Kind::kObject) [[likely]]
      return true;
    if (!object || object->HasReferrers()) return false;
    if (const auto* reference = As<RTMReference>(object)) return !reference->OwnedValue();
    return IsScalar(object);
  }
  // A first look of the same kind, noting whether this is a Reference that designates a value: in
  // thread-safe mode another thread that ends the value's owner may make it the heir, under the
  // reference lock, so such a Reference passes here and is looked at again under that lock
  // (QuietEndLock).
  bool LooksQuiet(bool& designates) const {
    if (kind != Kind::kObject) [[likely]]
      return true;
    if (!object || object->HasReferrers()) return false;
    if (const auto* reference = As<RTMReference>(object)) {
      if (!reference->Referent()) return true;
      designates = true;
      return IsThreadSafeMode() || !reference->OwnedValue();
    }
    return IsScalar(object);
  }
  // The same, for a variable at the end of its block or call, which may also be an instance that
  // EndsAsQuietInstance(). Kept apart so that handlers of temporaries stay small.
  bool EndsQuietlyAsVariable() const {
    if (EndsQuietly()) return true;
    return object && !object->HasReferrers() && EndsAsQuietInstance(*object);
  }

  union {
    IntegerCell integer;
    double real;
    ReturnPoint return_point;
    PackedPoint packed;
    Slot* link;
    RTMObject* object;
  };
  ObjectWindow window;  // This and is_variable are those of an elided Reference.
  Kind kind;
  bool is_variable;

 private:
  // Only through the ShadowStack, which keeps track of where objects lie.
  friend class ShadowStack;
  void SetObject(ValuePtr value) {
    kind = Kind::kObject;
    object = value.release();
  }
};

// Beside other script threads, a Reference object that lies where another thread can reach it (a
// global, a member, an element, or the variable that another Reference leads to) may be rebound at
// any moment, and the value that it led to ends as soon as that thread lets the reference lock go.
// A step then does not follow such a Reference to read, under the lock or not, and leaves the read
// to the plain Interpreter, which copies or holds the value under the lock. A Reference object in a
// slot of this stack is this thread's own, and keeps alive what it designates. A step that binds
// such a Reference of its own, and holds the lock from its look at the chain until the binding is
// made, follows shared References on the way: it uses nothing that it found once the lock is let
// go, and reads through the binding keep to this rule. The test costs a step no call, and so no
// registers to save.
inline bool MayFollowShared() { return !IsThreadSafeMode(); }

// Whether the slot holds the object as one of this stack's own, as opposed to leading to it.
inline bool IsOwnObject(const Slot* slot, const RTMObject* object) {
  return slot && slot->kind == Slot::Kind::kObject && slot->object == object;
}

// The value at the end of a chain of References. A number looks the same in a slot as in an object.
struct ValueView {
  static constexpr TypeCode kNothing = TypeCode::kReference;
  // A value behind a Reference that MayFollowShared() does not let the step follow: no handler
  // accepts it, so the step is left to the plain Interpreter.
  static constexpr TypeCode kUnread = static_cast<TypeCode>(7);
  static ValueView Unread() { return {.type = kUnread}; }

  bool IsInteger() const { return type == TypeCode::kInteger; }
  bool IsReal() const { return type == TypeCode::kReal; }
  bool IsNumber() const { return IsInteger() || IsReal(); }
  bool IsString() const { return type == TypeCode::kString; }
  // For a number.
  double ToReal() const { return IsReal() ? *real : static_cast<double>(integer->value); }

  TypeCode type = kNothing;
  union {
    IntegerCell* integer;
    double* real;
    RTMObject* object = nullptr;  // For every other type.
  };
};

// Of an object that another thread may reach, or of the object that `own` holds in this stack,
// which is this thread's own (MayFollowShared()).
[[gnu::always_inline]] inline ValueView ViewOf(RTMObject* object, const Slot* own = nullptr) {
  while (object) {
    const TypeCode type = object->Type();
    if (type == TypeCode::kInteger) {
      return {.type = type, .integer = &static_cast<RTMInteger*>(object)->Cell()};
    }
    if (type == TypeCode::kReal) {
      return {.type = type, .real = static_cast<RTMReal*>(object)->ValueAddress()};
    }
    if (type != TypeCode::kReference) return {.type = type, .object = object};
    if (!MayFollowShared() && !IsOwnObject(own, object)) [[unlikely]]
      return ValueView::Unread();
    object = static_cast<RTMReference*>(object)->Referent();
  }
  return {};
}

[[gnu::always_inline]] inline ValueView ViewOf(const ElementPlace& place) {
  if (place.cell) return {.type = TypeCode::kInteger, .integer = place.cell};
  return ViewOf(place.object);
}

[[gnu::always_inline]] inline ValueView ViewOf(Slot& start) {
  for (Slot* slot = &start;; slot = slot->link) {
    if (slot->kind == Slot::Kind::kInteger) {
      return {.type = TypeCode::kInteger, .integer = &slot->integer};
    }
    if (slot->kind == Slot::Kind::kReal) return {.type = TypeCode::kReal, .real = &slot->real};
    if (slot->kind > Slot::Kind::kLink) return ViewOf(slot->object, slot);
    if (slot->kind != Slot::Kind::kLink) {
      if (slot->kind != Slot::Kind::kPacked) return {};
      return {.type = TypeCode::kInteger, .integer = slot->packed.cell};
    }
  }
}

// The same end of a chain, with the windows on the way added up. At most one pointer is set.
struct Target {
  // Where MayFollowShared() does not let the step follow the chain: it leads to no object, as for
  // a Reference to nothing, which every handler leaves to the plain Interpreter.
  static Target Unread() { return {}; }

  Slot* number = nullptr;
  RTMObject* object = nullptr;
  ObjectWindow window;
};

// Where a new Reference to the object would lead. It would skip the middle of a chain. `is_own`:
// the object lies in a slot of this stack (MayFollowShared()). Without kChecks, for a caller that
// holds the lock wherever the chain may be shared.
template <bool kChecks = true>
[[gnu::always_inline]] inline Target TargetOfReferenceTo(RTMObject* object,
                                                         ObjectWindow window = {},
                                                         bool is_own = false) {
  if (auto* reference = As<RTMReference>(object)) {
    if (kChecks && !MayFollowShared()) [[unlikely]] {
      if (!is_own || As<RTMReference>(reference->Referent())) return Target::Unread();
    }
    object = &reference->ActingReference();
  }
  while (const auto* reference = As<RTMReference>(object)) {
    window = window.Within(reference->Window());
    object = reference->Referent();
  }
  return {.object = object, .window = window};
}

// A Reference that stays needs an object to refer to, and a packed element has none, nor may its
// Array unpack here: so it leads nowhere, and the handler must leave it to the plain interpreter.
template <bool kChecks = true>
[[gnu::always_inline]] inline Target TargetOfReferenceTo(const ElementPlace& place) {
  return place.cell ? Target() : TargetOfReferenceTo<kChecks>(place.object);
}

template <bool kChecks = true>
[[gnu::always_inline]] inline Target TargetOfReferenceTo(Slot& variable, ObjectWindow window = {}) {
  Slot* slot = &variable;
  for (; slot->kind == Slot::Kind::kLink; slot = slot->link) window = window.Within(slot->window);
  if (slot->kind == Slot::Kind::kPlace) {
    return TargetOfReferenceTo<kChecks>(slot->object, window.Within(slot->window));
  }
  if (slot->kind == Slot::Kind::kPacked) return {};  // As for an ElementPlace.
  if (slot->kind == Slot::Kind::kObject) {
    return TargetOfReferenceTo<kChecks>(slot->object, window, true);
  }
  return {.number = slot, .window = window};
}

// Where the slot's own value leads, as a step that reads or calls through it finds its target. Only
// for a slot that is a Reference object does this differ from TargetOfReferenceTo(): it follows
// the whole chain of that Reference with every window on it, where a new Reference to the variable
// would begin at the chain's acting Reference.
template <bool kChecks = true>
[[gnu::always_inline]] inline Target TargetOf(Slot& slot) {
  if (slot.kind != Slot::Kind::kObject) return TargetOfReferenceTo<kChecks>(slot);
  const auto* reference = As<RTMReference>(slot.object);
  if (!reference) return {.object = slot.object};
  if (kChecks && !MayFollowShared() && As<RTMReference>(reference->Referent())) [[unlikely]]
    return Target::Unread();
  return {.object = FinalValue(slot.object), .window = reference->ChainWindow()};
}

}  // namespace pimora
