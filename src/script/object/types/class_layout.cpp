// How a class comes by the members, functions and destructors of its ancestors.
#include <algorithm>
#include <unordered_set>

#include "script/object/types/class_info.h"
#include "script/object/types/structure.h"

namespace pimora {
namespace {

// The flags of a member as they are in a class that inherits it with `access`.
uint32_t InheritFlags(uint32_t flags, uint32_t access) {
  const uint32_t own = flags & kAccessMask;
  const uint32_t inherited = own == kAccessPrivate ? kAccessHidden : own;
  return (flags & ~kAccessMask) | std::max(access, inherited);
}

int32_t ToIndex(size_t count) { return static_cast<int32_t>(count); }

// Each ancestor once, depth first in the order of the base lists. A file can describe any graph,
// so this neither recurses nor assumes that there is no cycle.
std::vector<const RTMClassInfo*> ListSelfAndAncestors(const RTMClassInfo& start) {
  std::vector<const RTMClassInfo*> order;
  std::unordered_set<const RTMClassInfo*> seen;
  std::vector<const RTMClassInfo*> pending = {&start};
  while (!pending.empty()) {
    const RTMClassInfo* current = pending.back();
    pending.pop_back();
    if (!seen.insert(current).second) continue;
    order.push_back(current);
    const std::span<const RTMBaseClass> bases = current->GetBaseClasses();
    for (auto base = bases.rbegin(); base != bases.rend(); ++base) {
      pending.push_back(base->class_info);
    }
  }
  return order;
}

}  // namespace

void RTMClassInfo::BuildLayout() {
  destructors_.clear();
  functions_.clear();
  function_names_.RemoveAll();
  members_.clear();
  member_names_.RemoveAll();
  casts_.clear();

  AddCastInfo(full_name_, {.class_info = this});
  for (const RTMBaseClass& base : bases_) {
    const ObjectWindow window{ToIndex(members_.size()), ToIndex(base.class_info->GetMemberCount()),
                              ToIndex(functions_.size())};
    AddBaseLayout(*base.class_info, window, base.access);
    InheritFunctions(base, window);
  }
}

// Enters `ancestor`, whose part is `window`, and its own ancestors, and appends their members.
void RTMClassInfo::AddBaseLayout(RTMClassInfo& ancestor, const ObjectWindow& window,
                                 uint32_t access) {
  if (ancestor.IsNative()) {
    AddHostAncestors(ancestor, static_cast<uint32_t>(window.element_offset), access);
    if (!IsNative()) {
      AddMemberVariable(ancestor.full_name_, {access, std::make_unique<RTMStructure>(&ancestor)});
    }
    return;
  }

  AddCastInfo(ancestor.full_name_, {.window = window, .access = access, .class_info = &ancestor});

  const size_t first_slot = members_.size();
  int32_t function_offset = window.function_offset;
  for (const RTMBaseClass& base : ancestor.bases_) {
    const ObjectWindow part{ToIndex(members_.size()), ToIndex(base.class_info->GetMemberCount()),
                            function_offset};
    AddBaseLayout(*base.class_info, part, std::max(access, base.access));
    function_offset += ToIndex(base.class_info->GetFunctionCount());
  }

  for (size_t slot = members_.size() - first_slot; slot < ancestor.GetMemberCount(); ++slot) {
    RTMTypeDescriptor member = ancestor.members_[slot];
    member.flags = InheritFlags(member.flags, access);
    AddMemberVariable(ancestor.GetMemberName(slot), std::move(member));
  }
}

// A host object is also every class that its own class derives from, so they all share its slot.
void RTMClassInfo::AddHostAncestors(RTMClassInfo& ancestor, uint32_t slot, uint32_t access) {
  if (FindCastInfo(ancestor.full_name_)) return;
  AddCastInfo(ancestor.full_name_,
              {.native_slot = slot, .access = access, .class_info = &ancestor});
  for (const RTMBaseClass& base : ancestor.bases_) {
    AddHostAncestors(*base.class_info, slot, std::max(access, base.access));
  }
}

// Each record is moved along with the base's part, `window`, so it keeps designating the members
// of the class that declared it, even where that class is inherited more than once.
void RTMClassInfo::InheritFunctions(const RTMBaseClass& base, const ObjectWindow& window) {
  const RTMClassInfo& source = *base.class_info;
  for (const auto& original : source.functions_) {
    auto function = std::make_unique<RTMFunctionInfo>(*original);
    function->SetFlags(InheritFlags(original->GetFlags(), base.access));
    function->cast_info = FindCastInfo(function->owner);

    ObjectWindow& part = function->entry.window;
    if (source.IsNative() || IsDeclaredByNativeClass(*original)) {
      const uint32_t slot_in_base = source.IsNative() ? 0 : original->native_slot;
      function->native_slot = static_cast<uint32_t>(window.element_offset) + slot_in_base;
    } else if (source.Declares(*original)) {
      part = window;
    } else {
      part.element_offset += window.element_offset;
      part.function_offset += window.function_offset;
    }
    AddFunctionInfo(std::move(function));
  }
}

size_t RTMClassInfo::CountBaseMembers() const {
  size_t count = 0;
  for (const RTMBaseClass& base : bases_) {
    count += base.class_info->IsNative() ? 1 : base.class_info->GetMemberCount();
  }
  return count;
}

size_t RTMClassInfo::CountBaseFunctions() const {
  size_t count = 0;
  for (const RTMBaseClass& base : bases_) count += base.class_info->GetFunctionCount();
  return count;
}

void RTMClassInfo::BuildDestructorList() {
  destructors_.clear();
  for (const RTMClassInfo* ancestor : ListSelfAndAncestors(*this)) {
    if (ancestor->IsNative()) continue;  // A host object cleans up after itself.
    const std::u16string name = u"~" + ancestor->name_;
    for (const auto& function : functions_) {
      if (function->GetName() == name && GetDeclaringClass(*function) == ancestor &&
          function->entry.kind == FunctionKind::kScript && !function->HasFlag(kFunctionAbstract)) {
        destructors_.push_back(function.get());
      }
    }
  }
}

}  // namespace pimora
