// The definition of a script class, a structure type, an enumerator, or a host class as scripts
// see it.
//
// A class is flat. An instance is one array of member slots: those of each base in turn, then the
// class's own. A native base takes a single slot, which holds the host object. The function list
// is laid out the same way and serves as the virtual table: an override takes the place of the
// record it replaces.
//
//   class D : A, B        members    [ a0 a1 | b0 b1 b2 | d0 ]
//                         functions  [ A::f D::g | B::h | D::k ]      D::g overrides A::g
//
// The cast table says where each ancestor's part begins in both lists. A Reference to that part
// carries those offsets as its window, so code compiled for B uses B's own indices on any class
// derived from it, and a virtual call is one addition and one array access.
//
// Build a class in this order: names and flags, AddBaseClass, BuildLayout, then its own members
// and functions. Classes point at each other without ownership; their image owns them all. Once an
// image runs they are only read, by any number of threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "script/object/name_table.h"
#include "script/object/operators.h"
#include "script/object/types/prototype_info.h"

namespace pimora {

// Flags of a class.
inline constexpr uint32_t kClassAbstract = 0x00000004;
inline constexpr uint32_t kClassEnumerator = 0x10000000;  // Its members are the constants.
inline constexpr uint32_t kClassStructure = 0x20000000;
inline constexpr uint32_t kClassNative = 0x80000000;  // Its instances are host objects.

struct RTMBaseClass {
  uint32_t access = kAccessPublic;
  RTMClassInfo* class_info = nullptr;
};

// Where an ancestor's part lies in an instance. The class itself and native ancestors have the
// whole window. An ancestor that is inherited twice is listed with its first part.
struct RTMCastInfo {
  uint32_t native_slot = 0;  // The member slot with the host object of a native ancestor.
  ObjectWindow window;
  uint32_t access = kAccessPublic;  // The narrowest on the way to the ancestor.
  RTMClassInfo* class_info = nullptr;
};

// Narrows an overload search.
struct RTMOverloadQuery {
  // kFunctionConst for a const object, kFunctionStatic where there is no object.
  uint32_t required_flags = 0;
  bool own_class_only = false;  // Inherited functions do not count, as for constructors.
  bool exact_only = false;      // Only RTMConversionLevel::kExact counts.
};

using RTMOverloadList = std::vector<const RTMFunctionInfo*>;

class RTMClassInfo final : public ZAMObject {
  ZAM_CLASS(RTMClassInfo, ZAMObject);

  // By the full name of the class itself and of each ancestor.
  using CastTable = std::map<std::u16string, RTMCastInfo, std::less<>>;

  RTMClassInfo() = default;
  // A copy is deep but designates the same classes, even as its own entry of the cast table. It
  // has no destructor list yet.
  RTMClassInfo(const RTMClassInfo& other);
  RTMClassInfo& operator=(const RTMClassInfo& other);

  // Same full name, bases, members and functions.
  bool IsEqual(const RTMClassInfo& other) const;

  // ---- Identity ----

  uint32_t GetFlags() const { return flags_; }
  bool IsAbstract() const { return (flags_ & kClassAbstract) != 0; }
  bool IsEnumerator() const { return (flags_ & kClassEnumerator) != 0; }
  bool IsStructure() const { return (flags_ & kClassStructure) != 0; }
  bool IsNative() const { return (flags_ & kClassNative) != 0; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

  const std::u16string& GetName() const { return name_; }
  // With its scope; the type name of the instances and the key in the image.
  const std::u16string& GetFullName() const { return full_name_; }
  void SetName(std::u16string_view name) { name_ = name; }
  void SetFullName(std::u16string_view full_name) { full_name_ = full_name; }

  // The type that a class named "Integer", "String" and so on declares; otherwise kObject.
  TypeCode GetBuiltinTypeCode() const;

  // ---- Ancestors ----

  std::span<const RTMBaseClass> GetBaseClasses() const { return bases_; }
  void AddBaseClass(RTMBaseClass base) { bases_.push_back(base); }

  // Replaces the cast table, the members and the functions with what the bases give.
  void BuildLayout();

  const CastTable& GetCastTable() const { return casts_; }
  // Null unless the name is this class's or an ancestor's.
  const RTMCastInfo* FindCastInfo(std::u16string_view full_name) const;
  const RTMCastInfo* LookupCastInfo(std::u16string_view full_name) const {
    return FindCastInfo(full_name);
  }
  // An entry that is already there stays as it is.
  void AddCastInfo(std::u16string_view full_name, const RTMCastInfo& cast);

  // The index of the first member and of the first function that the class adds itself.
  size_t CountBaseMembers() const;
  size_t CountBaseFunctions() const;

  // ---- Member variables, by slot ----

  size_t GetMemberCount() const { return members_.size(); }
  RTMTypeList GetMembers() const { return members_; }
  const RTMStrTagArray& GetMemberNames() const { return member_names_; }
  std::u16string_view GetMemberName(size_t slot) const { return member_names_.At(slot).View(); }
  // -1 if there is none.
  int32_t FindMemberIndex(std::u16string_view name) const { return member_names_.Find(name); }
  // Returns the slot.
  size_t AddMemberVariable(std::u16string_view name, RTMTypeDescriptor type);

  // Whether this is an enumerator and `value` equals one of its constants.
  bool IsEnumeratorValue(const RTMObject& value) const;
  // Whether an instance holds an instance of `other`, or of a class derived from it, by value.
  bool ContainsClass(const RTMClassInfo& other) const;

  // ---- Member functions, by call index ----

  size_t GetFunctionCount() const { return functions_.size(); }
  // Null beyond the end.
  const RTMFunctionInfo* GetFunction(size_t index) const {
    return index < functions_.size() ? functions_[index].get() : nullptr;
  }
  RTMFunctionInfo* GetFunction(size_t index) {
    return index < functions_.size() ? functions_[index].get() : nullptr;
  }
  // The call index of one of this class's records, or -1.
  int32_t GetFunctionIndex(const RTMFunctionInfo& function) const;
  // One of the functions of that simple name, or -1.
  int32_t FindFunctionByName(std::u16string_view name) const { return function_names_.Find(name); }
  // The first function in [first, end) with the name, the arguments and the const and static flags
  // of `prototype`, or -1. A negative `end` is the end of the list.
  int32_t FindFunctionIndex(const RTMPrototypeInfo& prototype, int32_t first = 0,
                            int32_t end = -1) const;
  // The function that this class declares with the name, arguments and constness of `prototype`.
  const RTMFunctionInfo* FindOwnFunction(const RTMPrototypeInfo& prototype) const;
  bool HasAbstractFunction() const;

  // Adds a function, or with kFunctionOverrides replaces every equal inherited one. So that each
  // overload has its own entry in the image, the full names of the later ones end in "@1", "@2"...
  ZAMError DefineFunction(const RTMPrototypeInfo& prototype);
  // Appends a finished record and returns its call index.
  size_t AddFunctionInfo(std::unique_ptr<RTMFunctionInfo> function);

  // Lists the script destructors in the order in which they run: the class's own, then its
  // ancestors', depth first.
  void BuildDestructorList();
  std::span<const RTMFunctionInfo* const> GetDestructors() const { return destructors_; }

  // ---- Overload resolution ----

  // Replaces `found` with the functions of that name that fit the arguments best: identical types
  // before exact conversions before any conversion, and at each step the class's own functions
  // before inherited ones. True if that settles the call: there is one, or the class is native and
  // the host will choose. False with several in `found` means that the call is ambiguous.
  bool FindOverloads(RTMOverloadList& found, std::u16string_view name, RTMTypeList arguments,
                     const RTMOverloadQuery& query = {}) const;

  // FindOverloads for "operator " and the operator's name. The arguments exclude the object.
  bool FindUnaryOperator(RTMOverloadList& found, UnaryOperator op, RTMTypeList arguments) const;
  bool FindBinaryOperator(RTMOverloadList& found, BinaryOperator op, RTMTypeList arguments) const;
  bool FindCompareOperator(RTMOverloadList& found, Comparison op, RTMTypeList arguments) const;
  // A compound assignment, or ":=" without an operator.
  bool FindAssignOperator(RTMOverloadList& found, std::optional<BinaryOperator> op,
                          RTMTypeList arguments) const;
  bool FindConversionOperator(RTMOverloadList& found, ConversionOperator op,
                              RTMTypeList arguments) const;

  // Whether an instance will do as a `target`, through a base or a conversion operator.
  bool ConvertsTo(const RTMObject& target) const;
  // Whether some "operator :=" takes a `source` without any conversion.
  bool AcceptsAssignmentFrom(RTMObject& source) const;

  // ---- Moving to another image ----

  // Replaces every class that this one designates, as an ancestor or in a type, by `rebind(class)`.
  void RebindClasses(const RTMClassMapping& rebind);

 private:
  struct OverloadPass;

  void AddBaseLayout(RTMClassInfo& ancestor, const ObjectWindow& window, uint32_t access);
  void AddHostAncestors(RTMClassInfo& ancestor, uint32_t slot, uint32_t access);
  void InheritFunctions(const RTMBaseClass& base, const ObjectWindow& window);
  size_t CountOwnOverloads(std::u16string_view name) const;
  bool Declares(const RTMFunctionInfo& function) const { return function.owner == full_name_; }

  void CollectOverloads(RTMOverloadList& found, std::u16string_view name, RTMTypeList arguments,
                        uint32_t required_flags, const OverloadPass& pass) const;
  bool FindOperator(RTMOverloadList& found, std::u16string_view symbol,
                    RTMTypeList arguments) const;

  uint32_t flags_ = 0;
  std::u16string name_;
  std::u16string full_name_;
  std::vector<RTMBaseClass> bases_;
  CastTable casts_;

  std::vector<RTMTypeDescriptor> members_;
  RTMStrTagArray member_names_;

  std::vector<std::unique_ptr<RTMFunctionInfo>> functions_;
  RTMStrTagArray function_names_;
  std::vector<const RTMFunctionInfo*> destructors_;
};

// Null only for a record from a file whose class has no such ancestor.
inline const RTMClassInfo* GetDeclaringClass(const RTMFunctionInfo& function) {
  return function.cast_info ? function.cast_info->class_info : nullptr;
}

// Whether the function is called on a host object, the one in its native_slot.
inline bool IsDeclaredByNativeClass(const RTMFunctionInfo& function) {
  const RTMClassInfo* declaring_class = GetDeclaringClass(function);
  return declaring_class && declaring_class->IsNative();
}

}  // namespace pimora
