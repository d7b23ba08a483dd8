// What a type descriptor says about an operand, that is, about the value that the code so far
// leaves on the stack.
//
//   void                 no prototype                      nothing is left
//   a value              Integer, String, a class...       a temporary
//   typed reference      Reference to T                    a variable, a member or an element
//   reference variable   Reference to a Reference          one that was itself declared with &
//   dynamic reference    Reference to nothing              anything: known only at run time
//
// Its access bits are the access that it grants to its members, and kTypeHasValue means that the
// prototype holds the value of a literal.
#pragma once

#include <memory>

#include "script/object/types/class_info.h"
#include "script/object/types/structure.h"
#include "script/object/values/integer.h"

namespace pimora {

// Marks that only operands carry. They never decide whether two types are the same.
// A local variable or a part of one, which ends when its function returns.
inline constexpr uint32_t kOperandIsLocal = 0x0100'0000;
// Typed as the Integer on the left of some arithmetic, although a Real took part in it.
inline constexpr uint32_t kOperandMayBeReal = 0x0200'0000;
// Computed from a literal, whose value the prototype can no longer vouch for.
inline constexpr uint32_t kOperandHadValue = 0x0400'0000;
inline constexpr uint32_t kOperandMarks = kOperandIsLocal | kOperandMayBeReal | kOperandHadValue;

inline RTMTypeDescriptor DynamicType(uint32_t flags = 0) {
  return {flags, std::make_unique<RTMReference>()};
}

inline RTMTypeDescriptor BooleanType() {
  return {0, std::make_unique<RTMInteger>(0, kBooleanMask)};
}

inline RTMTypeDescriptor InstanceType(RTMClassInfo* class_info, uint32_t flags = 0) {
  return {flags, std::make_unique<RTMStructure>(class_info)};
}

// The type of a variable, a member or an element that holds a `declared`; dynamic for null.
inline RTMTypeDescriptor VariableType(ValuePtr declared, uint32_t flags) {
  // What a reference variable designates may well outlive the variable.
  if (As<RTMReference>(declared.get())) flags &= ~kOperandIsLocal;
  flags &= ~(kTypeHasValue | kOperandHadValue | kOperandMayBeReal);
  return {flags, RTMReference::Owning(std::move(declared))};
}

inline bool IsDynamic(const RTMTypeDescriptor& type) {
  return As<RTMReference>(type.GetTargetPrototype()) != nullptr;
}

inline bool IsReference(const RTMTypeDescriptor& type) {
  return As<RTMReference>(type.prototype.get()) != nullptr;
}

inline bool IsBoundReference(const RTMTypeDescriptor& type) {
  return IsBoundReferencePrototype(type.prototype.get());
}

inline bool IsReferenceVariable(const RTMTypeDescriptor& type) {
  return IsReference(type) && As<RTMReference>(GetNestedPrototype(type.prototype.get()));
}

// An Integer, a Real or a String: the types that convert to each other by assignment.
inline bool IsScalarPrototype(const RTMObject* prototype) {
  return prototype && prototype->Type() >= TypeCode::kInteger &&
         prototype->Type() <= TypeCode::kString;
}

inline bool IsTypedContainerPrototype(const RTMObject* prototype) {
  return IsTypedArrayPrototype(prototype) || IsTypedHashPrototype(prototype);
}

// The value of an Integer literal or constant; null for any other operand.
inline const RTMInteger* GetIntegerConstant(const RTMTypeDescriptor& type) {
  return type.HasValue() ? As<RTMInteger>(type.prototype.get()) : nullptr;
}

// For an operand whose type goes on as that of an operator's result.
inline void ForgetValue(RTMTypeDescriptor& type) {
  if (type.HasValue()) type.flags = (type.flags & ~kTypeHasValue) | kOperandHadValue;
}

// The flags without the marks, for comparing two operands: 1 + 1 has the same as 2.
inline uint32_t GetComparableFlags(const RTMTypeDescriptor& type) {
  return (type.flags & ~kOperandMarks) | ((type.flags & kOperandHadValue) ? kTypeHasValue : 0);
}

// The type by which overloads are chosen. As in any copy, a reference variable becomes a plain T&.
inline RTMTypeDescriptor AsArgument(const RTMTypeDescriptor& operand) {
  return {operand.flags & ~kOperandMarks, DuplicateObject(operand.prototype.get())};
}

inline bool IsBuiltinClass(const RTMClassInfo& class_info) {
  return class_info.GetBuiltinTypeCode() != TypeCode::kObject;
}

// Only these have constructors and operators that are code to be called.
inline bool IsScriptClass(const RTMClassInfo& class_info) {
  return !class_info.IsNative() && !IsBuiltinClass(class_info);
}

}  // namespace pimora
