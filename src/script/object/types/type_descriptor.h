// The language has no separate notation for types: a type is described by a *prototype*, an
// ordinary script value whose kind and contents stand for it.
//
//   null                              void
//   an Integer                        the integer type of its width
//   a Reference to a prototype        T&             without a referent: the untyped Reference
//   an Array with element prototype   T[bound]       without one: the untyped Array
//   a Hash with element prototype     Hash<T>        without one: the untyped Hash
//   a structure with a class          that class     without one: the type it is named after
//
// An RTMTypeDescriptor owns such a prototype and adds a flag word. The compiler gives one to every
// expression, classes and functions to their members and parameters, and the machine makes a
// variable by building a value like the prototype.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "script/object/values/reference.h"

namespace pimora {

// Flags of a type descriptor.
inline constexpr uint32_t kTypeConst = 0x00000001;
// The prototype is also a value: a constant's, or the default of a parameter.
inline constexpr uint32_t kTypeHasValue = 0x40000000;

// Access of a base class, a member variable or a member function, from the widest to the
// narrowest. The last two keep it in their flag words.
inline constexpr uint32_t kAccessPublic = 0x000;
inline constexpr uint32_t kAccessProtected = 0x100;
inline constexpr uint32_t kAccessPrivate = 0x200;
inline constexpr uint32_t kAccessHidden = 0x300;  // Private to a base: present but out of reach.
inline constexpr uint32_t kAccessMask = 0x300;

// How well a value of one type fits another, from the best to the worst.
enum class RTMConversionLevel : uint8_t {
  kExact = 0,
  kConvertible = 1,  // Integer to Real, or through a class's assignment operator.
  kWeak = 2,         // Accepted, but it may lose something or can only be checked at run time.
  kImpossible = 3,
};

enum class RTMConversionMode : uint8_t {
  kBuiltInOnly = 1,  // An instance of a class fits only that class; nothing else converts.
  kWithClasses = 3,  // Bases, conversion operators and assignment operators count.
};

// Structural equality: integer widths, array bounds and element types all count.
bool IsSameType(const RTMObject* first, const RTMObject* second);

// The type as a script would write it, such as "int16[10][]&".
std::u16string FormatPrototypeName(const RTMObject* prototype);

// All of these are false for null.
bool IsBooleanPrototype(const RTMObject* prototype);
bool IsBoundReferencePrototype(const RTMObject* prototype);
bool IsReferenceToReferencePrototype(const RTMObject* prototype);
bool IsTypedArrayPrototype(const RTMObject* prototype);
bool IsTypedHashPrototype(const RTMObject* prototype);

// The prototype one step inside: a Reference's referent, or the element prototype of an Array (its
// next dimension, if it has several) or a Hash. Null if there is none.
RTMObject* GetNestedPrototype(const RTMObject* prototype);

// Gives the class that is to stand in for another, when types move to a different image.
using RTMClassMapping = std::function<RTMClassInfo*(RTMClassInfo*)>;

// Replaces every class in a prototype (or null), its nested prototypes and its elements.
void RebindPrototypeClasses(RTMObject* prototype, const RTMClassMapping& rebind);

// Copies are deep. Every operation accepts void.
struct RTMTypeDescriptor {
  RTMTypeDescriptor() = default;
  RTMTypeDescriptor(uint32_t type_flags, ValuePtr type_prototype)
      : flags(type_flags), prototype(std::move(type_prototype)) {}
  RTMTypeDescriptor(const RTMTypeDescriptor& other) { Assign(other); }
  RTMTypeDescriptor(RTMTypeDescriptor&&) noexcept = default;
  RTMTypeDescriptor& operator=(const RTMTypeDescriptor& other);
  RTMTypeDescriptor& operator=(RTMTypeDescriptor&&) noexcept = default;

  // These take `other`'s flags, and its type T as T, as T& and without any &. `other` may be this.
  void Assign(const RTMTypeDescriptor& other);
  void AssignReferenceTo(const RTMTypeDescriptor& other);
  void AssignDereferenced(const RTMTypeDescriptor& other);

  bool IsVoid() const { return prototype == nullptr; }
  bool IsConst() const { return (flags & kTypeConst) != 0; }
  bool HasValue() const { return (flags & kTypeHasValue) != 0; }
  uint32_t GetAccess() const { return flags & kAccessMask; }

  // Same flags and same type.
  bool IsEqual(const RTMTypeDescriptor& other) const;

  // How well a value of type `source` fits this type. Nothing fits void.
  RTMConversionLevel GetConversionLevel(
      const RTMTypeDescriptor& source,
      RTMConversionMode mode = RTMConversionMode::kWithClasses) const;

  // FormatPrototypeName, after "const " if that applies.
  std::u16string FormatTypeName() const;

  // False only for T&, T[] and Hash<T>.
  bool HasNoElementType() const { return GetNestedPrototype(prototype.get()) == nullptr; }

  // The type without any &. An untyped Reference stays what it is.
  RTMObject* GetTargetPrototype() const;
  // The target's element type (for an Array that of its last dimension), or null.
  RTMObject* GetElementPrototype() const;
  // What is left when every &, [] and Hash<> has been taken off.
  RTMObject* GetInnermostPrototype() const;
  // The class of the innermost prototype; null for the built-in types.
  RTMClassInfo* GetClassInfo() const;

  uint32_t flags = 0;
  ValuePtr prototype;
};

// The types of a call's arguments or a function's parameters.
using RTMTypeList = std::span<const RTMTypeDescriptor>;

bool IsSameTypeList(RTMTypeList first, RTMTypeList second);

}  // namespace pimora
