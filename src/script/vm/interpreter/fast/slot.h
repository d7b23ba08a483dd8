// One position of the value stack as the fast loop holds it, and how to see what it stands for.
#pragma once

#include "script/object/values/integer.h"
#include "script/object/values/real.h"
#include "script/object/values/reference.h"

namespace pimora {

struct Step;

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
    kLink,           // A Reference to a variable in a lower slot.
    kPlace,          // A Reference to an object, or to nothing, that is in no referrer list.
    kObject,
  };

  struct ReturnPoint {
    uint32_t address;
    Step* step;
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

  void SetObject(ValuePtr value) {
    kind = Kind::kObject;
    object = value.release();
  }

  bool IsElidedReference() const { return kind == Kind::kLink || kind == Kind::kPlace; }
  bool IsReference() const {
    return IsElidedReference() || (kind == Kind::kObject && As<RTMReference>(object));
  }

  // Whether releasing this runs no code, ends nothing else and changes no Reference.
  bool EndsQuietly() const {
    if (kind != Kind::kObject) [[likely]]
      return true;
    if (!object || object->HasReferrers()) return false;
    if (const auto* reference = As<RTMReference>(object)) return !reference->OwnedValue();
    return object->Type() >= TypeCode::kInteger && object->Type() <= TypeCode::kString;
  }
  // The same, for a variable at the end of its block or call, which may also be an instance. Kept
  // apart so that handlers of temporaries stay small.
  bool EndsQuietlyAsVariable() const {
    if (EndsQuietly()) return true;
    return object && !object->HasReferrers() && EndsAsQuietInstance(*object);
  }

  union {
    IntegerCell integer;
    double real;
    ReturnPoint return_point;
    Slot* link;
    RTMObject* object;
  };
  ObjectWindow window;  // This and is_variable are those of an elided Reference.
  Kind kind;
  bool is_variable;
};

// The value at the end of a chain of References. A number looks the same in a slot as in an object.
struct ValueView {
  static constexpr TypeCode kNothing = TypeCode::kReference;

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

[[gnu::always_inline]] inline ValueView ViewOf(RTMObject* object) {
  while (object) {
    const TypeCode type = object->Type();
    if (type == TypeCode::kInteger) {
      return {.type = type, .integer = &static_cast<RTMInteger*>(object)->Cell()};
    }
    if (type == TypeCode::kReal) {
      return {.type = type, .real = static_cast<RTMReal*>(object)->ValueAddress()};
    }
    if (type != TypeCode::kReference) return {.type = type, .object = object};
    object = static_cast<RTMReference*>(object)->Referent();
  }
  return {};
}

[[gnu::always_inline]] inline ValueView ViewOf(Slot& start) {
  for (Slot* slot = &start;; slot = slot->link) {
    if (slot->kind == Slot::Kind::kInteger) {
      return {.type = TypeCode::kInteger, .integer = &slot->integer};
    }
    if (slot->kind == Slot::Kind::kReal) return {.type = TypeCode::kReal, .real = &slot->real};
    if (slot->kind > Slot::Kind::kLink) return ViewOf(slot->object);
    if (slot->kind != Slot::Kind::kLink) return {};
  }
}

// The same end of a chain, with the windows on the way added up. At most one pointer is set.
struct Target {
  Slot* number = nullptr;
  RTMObject* object = nullptr;
  ObjectWindow window;
};

// Where a new Reference to the object would lead. It would skip the middle of a chain.
[[gnu::always_inline]] inline Target TargetOfReferenceTo(RTMObject* object,
                                                         ObjectWindow window = {}) {
  if (auto* reference = As<RTMReference>(object)) object = &reference->ActingReference();
  while (const auto* reference = As<RTMReference>(object)) {
    window = window.Within(reference->Window());
    object = reference->Referent();
  }
  return {.object = object, .window = window};
}

[[gnu::always_inline]] inline Target TargetOfReferenceTo(Slot& variable, ObjectWindow window = {}) {
  Slot* slot = &variable;
  for (; slot->kind == Slot::Kind::kLink; slot = slot->link) window = window.Within(slot->window);
  if (slot->kind == Slot::Kind::kPlace) {
    return TargetOfReferenceTo(slot->object, window.Within(slot->window));
  }
  if (slot->kind == Slot::Kind::kObject) return TargetOfReferenceTo(slot->object, window);
  return {.number = slot, .window = window};
}

// Where the slot's own value leads.
[[gnu::always_inline]] inline Target TargetOf(Slot& slot) {
  if (slot.kind != Slot::Kind::kObject) return TargetOfReferenceTo(slot);
  const auto* reference = As<RTMReference>(slot.object);
  if (!reference) return {.object = slot.object};
  return {.object = FinalValue(slot.object), .window = reference->ChainWindow()};
}

}  // namespace pimora
