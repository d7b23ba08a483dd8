// The value behind every object that a script defines. It comes in two kinds:
//
//   - An *instance* has a class. Its members are the class's slots, and a call goes through the
//     class's function list. Operators were resolved by the compiler, so it has none of its own.
//   - A *dynamic structure* has only a type name, T. Members are added by name while the script
//     runs, a method f is the image's function "T::f", and operators are "T::@Move",
//     "T::@UnaryOperate", "T::@Operate" and "T::@Compare". What it cannot answer it passes on to
//     its member "parent", if it has one.
//
// The members are the elements of the Array that it is built on. A slot may be empty, and an
// instance that serves as a prototype has no slots at all. Host objects have the same type code, so
// a structure is recognised with CastTo.
#pragma once

#include <optional>
#include <string>

#include "script/object/name_table.h"
#include "script/object/values/array.h"

namespace pimora {

class RTMHash;

class RTMStructure : public RTMArray {
  ZAM_CLASS(RTMStructure, RTMArray);

  RTMStructure() : RTMArray(TypeCode::kObject) {}
  explicit RTMStructure(std::u16string_view type_name) : RTMStructure(InternedName(type_name)) {}
  explicit RTMStructure(InternedName type_name)
      : RTMArray(TypeCode::kObject), type_name_(type_name) {}
  // The members are still to be made: the context appends one to Elements() for each slot.
  explicit RTMStructure(RTMClassInfo* class_info) : RTMStructure() { SetClassInfo(class_info); }

  bool IsDynamic() const { return GetClassInfo() == nullptr; }

  ValueList& Elements() { return ObjectElements(); }
  const ValueList& Elements() const { return ObjectElements(); }

  // ---- Members by name. A name whose slot is missing or empty counts as absent.

  // -1 when absent.
  int32_t FindMemberIndex(std::u16string_view name) const;
  RTMObject* GetMember(std::u16string_view name) const;
  // Looks only at the members that were added by name.
  RTMObject* GetOwnMember(std::u16string_view name) const;
  // Empty beyond the end.
  std::u16string_view GetMemberName(size_t index) const { return MemberNames().At(index).View(); }
  // For a dynamic structure only. `value` may be null; it is deleted on failure.
  ZAMError AddMember(std::u16string_view name, ValuePtr value);

  // ---- For host classes that exchange parameters with scripts. These convert among Integer, Real
  // and String, and never fail: a getter gives the default for an absent member or another type.
  // A setter keeps the member's type, and adds an absent member only to a dynamic structure.

  // A String without digits gives INT32_MIN.
  int32_t GetMemberInteger(std::u16string_view name, int32_t default_value = 0) const;
  double GetMemberReal(std::u16string_view name, double default_value = 0.0) const;
  std::u16string GetMemberString(std::u16string_view name,
                                 std::u16string_view default_text = {}) const;
  void SetMemberInteger(std::u16string_view name, int32_t value);
  void SetMemberReal(std::u16string_view name, double value);
  void SetMemberString(std::u16string_view name, std::u16string_view text);

  // ---- Assignment. The members keep their types and the sources stay with their owners. What has
  // no counterpart on the other side is passed over.

  ZAMError AssignMember(RTMValueContext& context, int32_t index, RTMObject* value);
  ZAMError AssignMemberByName(RTMValueContext& context, std::u16string_view name, RTMObject* value);
  // By position if both have the same class or none, otherwise by name.
  ZAMError CopyMembersFrom(RTMValueContext& context, RTMStructure& source);
  ZAMError AssignMembersFromHash(RTMValueContext& context, RTMHash& source);

  // ---- RTMObject.

  std::u16string_view GetTypeName() const override;
  // For the name of a native ancestor, the host object.
  RTMObject* CastByTypeName(std::u16string_view type_name) override;
  // For the name of any ancestor, its window.
  ZAMError QueryReference(RTMReferenceTarget& target, std::u16string_view type_name) override;

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  // The element indexes of a dynamic structure's parent follow those of its own members.
  ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name) final;
  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) final;
  RTMObject* GetElement(int32_t element_index) final;
  RTMObject* SetElement(int32_t, ValuePtr) final { return nullptr; }

  const MethodTable* GetMethodTable() const final { return nullptr; }
  // For these two the method index is a code address.
  ZAMError FindMemberFunction(RTMValueContext& context, int32_t& index,
                              std::u16string_view name) final;
  ZAMError CallMemberFunction(RTMValueContext& context, int32_t index, ValueList& arguments) final;
  // For an instance the index is a position in its class's function list.
  ZAMError GetFunctionEntry(RTMValueContext& context, RTMFunctionEntry& entry, int32_t index) final;
  ZAMError GetFunctionEntryByName(RTMValueContext& context, RTMFunctionEntry& entry,
                                  std::u16string_view name) final;

  // The payload is the Array's, then the names that were added.
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  // Also empties the links that lead to a value of another type than their member's.
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  // Runs the class's destructors first.
  void ReleaseContents(RTMValueContext& context) override;

 protected:
  // Gives a new structure copies of the members, and returns it; null if they nest too deeply.
  ValuePtr DuplicateInto(std::unique_ptr<RTMStructure> copy) const;

 private:
  const RTMStrTagArray& MemberNames() const;
  RTMObject* GetParent() const { return IsDynamic() ? GetOwnMember(u"parent") : nullptr; }

  // Runs `request` on the parent; `absent` is the result if there is none.
  template <class Request>
  ZAMError AskParent(ZAMError absent, Request request) const;
  template <class Operation>
  ZAMError OperateOnParent(Operation operation);
  int32_t IndexAfterMembers(int32_t parent_index) const;

  ZAMError AssignValue(RTMValueContext& context, RTMObject* value);
  template <class Source, class AssignOne>
  ZAMError AssignEach(Source& source, AssignOne assign_one);

  // The address of the image's function named after this type and `name`.
  std::optional<uint32_t> FindMethod(RTMValueContext& context, std::u16string_view name) const;
  std::optional<uint32_t> FindOverload(RTMValueContext& context, std::u16string_view name) const {
    return IsDynamic() ? FindMethod(context, name) : std::nullopt;
  }
  void RunDestructors(RTMValueContext& context);

  InternedName type_name_;    // Of a dynamic structure.
  RTMStrTagArray own_names_;  // Of a dynamic structure's members, by slot.
};

}  // namespace pimora
