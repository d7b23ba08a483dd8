/*
 * Copies, compares, searches and extends class definitions. Types and names of members are
 * parallel lists, and so are functions and their names, so the Add methods append to both and
 * return the common index. The cast table, keyed by full name, answers questions about ancestry
 * and supplies the cast_info of copied function records. RebindClasses exchanges the class
 * pointers but leaves the keys and table entries where they are.
 */
#include "script/object/types/class_info.h"

#include <algorithm>
#include <unordered_set>

#include "base/text/characters.h"
#include "script/object/values/array.h"
#include "script/object/values/hash.h"
#include "script/object/values/integer.h"
#include "script/object/values/real.h"
#include "script/object/values/string.h"

namespace pimora {
namespace {

// The types must match first, so Integer 1 and Real 1.0 differ. Values of types other than these
// three never count as equal.
bool IsSameConstant(const RTMObject& first, const RTMObject& second) {
  if (first.Type() != second.Type()) return false;
  switch (first.Type()) {
    case TypeCode::kInteger:
      return As<RTMInteger>(&first)->Value() == As<RTMInteger>(&second)->Value();
    case TypeCode::kReal:
      return As<RTMReal>(&first)->Value() == As<RTMReal>(&second)->Value();
    case TypeCode::kString:
      return As<RTMString>(&first)->View() == As<RTMString>(&second)->View();
    default:
      return false;
  }
}

// The class whose instances a member of this type holds: itself, or as a container's elements.
const RTMClassInfo* HeldClass(const RTMTypeDescriptor& member) {
  const RTMObject* element = member.GetElementPrototype();
  // For a container the element type decides, and for anything else the member's own type. A
  // member without a prototype holds no class.
  const RTMObject* held = element ? element : member.prototype.get();
  return held ? held->GetClassInfo() : nullptr;
}

}  // namespace

RTMClassInfo::RTMClassInfo(const RTMClassInfo& other) : ZAMObject(other) { *this = other; }

RTMClassInfo& RTMClassInfo::operator=(const RTMClassInfo& other) {
  // Without this, clearing functions_ below would destroy the very records to be copied.
  if (this == &other) return *this;
  flags_ = other.flags_;
  name_ = other.name_;
  full_name_ = other.full_name_;
  bases_ = other.bases_;
  casts_ = other.casts_;
  members_ = other.members_;
  member_names_ = other.member_names_;
  function_names_ = other.function_names_;

  // These are plain pressures on records that the next line deletes, so they go first.
  // BuildDestructorList has to be called again for the copy.
  destructors_.clear();
  functions_.clear();
  for (const auto& function : other.functions_) {
    functions_.push_back(std::make_unique<RTMFunctionInfo>(*function));
    // The copied record must point into this object's cast table, not into that of `other`, which
    // may die sooner. This is why casts_ is assigned before the functions. An owner that is not in
    // the table gives null.
    functions_.back()->cast_info = FindCastInfo(function->owner);
  }
  return *this;
}

// Bases are matched by full name, not by address, so definitions that point at different class
// objects can still be equal. Order counts in every list: bases A, B differ from B, A.
bool RTMClassInfo::IsEqual(const RTMClassInfo& other) const {
  const auto same_base = [](const RTMBaseClass& first, const RTMBaseClass& second) {
    return first.access == second.access &&
           first.class_info->full_name_ == second.class_info->full_name_;
  };
  const auto same_function = [](const auto& first, const auto& second) {
    return first->IsEqual(*second);
  };
  return full_name_ == other.full_name_ && std::ranges::equal(bases_, other.bases_, same_base) &&
         IsSameTypeList(members_, other.members_) &&
         std::ranges::equal(member_names_, other.member_names_) &&
         std::ranges::equal(functions_, other.functions_, same_function);
}

TypeCode RTMClassInfo::GetBuiltinTypeCode() const {
  static constexpr std::pair<std::u16string_view, TypeCode> kBuiltinTypes[] = {
      {RTMInteger::kTypeName, RTMInteger::kType}, {RTMReal::kTypeName, RTMReal::kType},
      {RTMString::kTypeName, RTMString::kType},   {RTMReference::kTypeName, RTMReference::kType},
      {RTMArray::kTypeName, RTMArray::kType},     {RTMHash::kTypeName, RTMHash::kType},
  };
  for (const auto& [name, type] : kBuiltinTypes) {
    if (EqualsNoCase(full_name_, name)) return type;
  }
  return TypeCode::kObject;
}

// The result points into a std::map, so adding further entries does not invalidate it; assigning
// to this class does.
const RTMCastInfo* RTMClassInfo::FindCastInfo(std::u16string_view full_name) const {
  const auto found = casts_.find(full_name);
  return found == casts_.end() ? nullptr : &found->second;
}

void RTMClassInfo::AddCastInfo(std::u16string_view full_name, const RTMCastInfo& cast) {
  casts_.emplace(full_name, cast);
}

size_t RTMClassInfo::AddMemberVariable(std::u16string_view name, RTMTypeDescriptor type) {
  member_names_.Add(name);
  members_.push_back(std::move(type));
  return members_.size() - 1;
}

bool RTMClassInfo::IsEnumeratorValue(const RTMObject& value) const {
  return IsEnumerator() && std::ranges::any_of(members_, [&](const RTMTypeDescriptor& constant) {
           return constant.prototype && IsSameConstant(*constant.prototype, value);
         });
}

// Walks the held classes with a list instead of recursion, and `seen` ends cycles such as A
// holding an Array of B and B an Array of A. The starting class is not put in `seen`, so it is
// tested only if some member leads back to it.
bool RTMClassInfo::ContainsClass(const RTMClassInfo& other) const {
  std::unordered_set<const RTMClassInfo*> seen;
  std::vector<const RTMClassInfo*> pending = {this};
  while (!pending.empty()) {
    const RTMClassInfo* holder = pending.back();
    pending.pop_back();
    for (const RTMTypeDescriptor& member : holder->members_) {
      const RTMClassInfo* held = HeldClass(member);
      if (!held || !seen.insert(held).second) continue;
      // The held class's table lists itself and its ancestors, so this also finds a class derived
      // from `other`.
      if (held->FindCastInfo(other.full_name_)) return true;
      pending.push_back(held);
    }
  }
  return false;
}

// Compares addresses, so an equal record that belongs to a copy of this class gives -1.
int32_t RTMClassInfo::GetFunctionIndex(const RTMFunctionInfo& function) const {
  const auto found =
      std::ranges::find(functions_, &function, [](const auto& own) { return own.get(); });
  return found == functions_.end() ? -1 : static_cast<int32_t>(found - functions_.begin());
}

bool RTMClassInfo::HasAbstractFunction() const {
  return std::ranges::any_of(
      functions_, [](const auto& function) { return function->HasFlag(kFunctionAbstract); });
}

size_t RTMClassInfo::AddFunctionInfo(std::unique_ptr<RTMFunctionInfo> function) {
  // The name has to be read before the move below leaves `function` null.
  function_names_.Add(function->GetName());
  functions_.push_back(std::move(function));
  return functions_.size() - 1;
}

void RTMClassInfo::RebindClasses(const RTMClassMapping& rebind) {
  for (RTMBaseClass& base : bases_) base.class_info = rebind(base.class_info);
  // Changes the entry in place, so cast_info pointers into this table stay valid and lead to the
  // new class.
  for (auto& [name, cast] : casts_) cast.class_info = rebind(cast.class_info);
  for (RTMTypeDescriptor& member : members_) RebindPrototypeClasses(member.prototype.get(), rebind);
  for (const auto& function : functions_) function->RebindClasses(rebind);
}

}  // namespace pimora
