// Short ways to write down script types, functions and classes.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "script/object/types/class_info.h"
#include "script/object/types/structure.h"
#include "script/object/values/hash.h"
#include "script/object/values/integer.h"
#include "script/object/values/real.h"
#include "script/object/values/string.h"
#include "support/printers.h"

namespace pimora::test {

using Type = RTMTypeDescriptor;

// The value is 0 and only the mask tells one integer type from another; the default is the full 64
// bits.
inline Type IntegerType(uint64_t mask = kInt64Mask) {
  return {0, std::make_unique<RTMInteger>(0, mask)};
}
inline Type RealType() { return {0, std::make_unique<RTMReal>()}; }
inline Type StringType() { return {0, std::make_unique<RTMString>()}; }
inline Type ClassType(RTMClassInfo& info) { return {0, std::make_unique<RTMStructure>(&info)}; }
// Knows its class by name alone, where ClassType() is tied to an existing RTMClassInfo.
inline Type NamedType(std::u16string_view name) {
  return {0, std::make_unique<RTMStructure>(name)};
}
// The flag is what makes the number part of the type; IntegerType() also holds a number, but
// without the flag.
inline Type ConstantOf(int64_t value) {
  return {kTypeHasValue, std::make_unique<RTMInteger>(value)};
}

// The default, void, gives the untyped form of each.
inline Type ReferenceTo(Type type = {}) {
  // The flags of the target move up to the reference, unlike in ArrayOf() and HashOf().
  return {type.flags, RTMReference::Owning(std::move(type.prototype))};
}

// Only the prototype of `element` is used, so flags set on it are lost. The default bounds
// describe one dimension without a limit.
inline Type ArrayOf(Type element = {},
                    const std::vector<uint32_t>& bounds = {RTMArray::kUnbounded}) {
  auto array = std::make_unique<RTMArray>();
  array->SetDimensions(bounds, std::move(element.prototype));
  return {0, std::move(array)};
}

inline Type HashOf(Type element = {}) {
  auto hash = std::make_unique<RTMHash>();
  hash->SetElementPrototype(std::move(element.prototype));
  return {0, std::move(hash)};
}

// Adds to the flags already there, so a constant keeps kTypeHasValue.
inline Type WithFlags(uint32_t flags, Type type) {
  type.flags |= flags;
  return type;
}

// A class that is ready for its own members.
inline std::unique_ptr<RTMClassInfo> MakeClass(std::u16string_view name,
                                               std::initializer_list<RTMBaseClass> bases = {},
                                               uint32_t flags = 0) {
  // The bases go in before BuildLayout(), so that the layout takes them into account. The short
  // and the full name are the same, as for a class outside any namespace.
  auto info = std::make_unique<RTMClassInfo>();
  info->SetFlags(flags);
  info->SetName(name);
  info->SetFullName(name);
  for (const RTMBaseClass& base : bases) info->AddBaseClass(base);
  info->BuildLayout();
  return info;
}

// The entry points at `base`, which therefore has to outlive it.
inline RTMBaseClass Public(RTMClassInfo& base) { return {kAccessPublic, &base}; }

// The full name is put together from the class: "Run" in "Task" becomes "Task::Run". The error
// goes back to the caller, so a test can also expect a definition to be refused.
inline ZAMError Define(RTMClassInfo& info, std::u16string_view name, uint32_t flags = 0,
                       const std::vector<Type>& arguments = {}, Type result = {}) {
  RTMPrototypeInfo prototype;
  prototype.SetFlags(flags);
  prototype.SetName(name);
  prototype.SetFullName(info.GetFullName() + u"::" + std::u16string(name));
  prototype.SetReturnType(std::move(result));
  for (const Type& argument : arguments) prototype.AddArgument(argument);
  return info.DefineFunction(prototype);
}

inline std::u16string MessageOf(ZAMError error) { return error.Failed() ? error.Text() : u""; }

}  // namespace pimora::test
