// A value loaded alone, and what assigning it to a script's variable makes of its links.
//
// The load makes a new value, and the script's variable takes it over by assignment, which copies
// the loaded value into the objects that the variable already has. Assignment copies what a
// Reference member leads to, and a copied Reference leads where the loaded one does: into the
// loaded value, which ends right afterwards. So the links are set apart before the assignment and
// led to the variable's own objects after it.

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "script/object/value_context.h"
#include "script/object/values/hash.h"

namespace pimora {
namespace {

// Pairs of values, one of the loaded value and one of the target, that stand at the same place.
class Counterparts {
 public:
  // Walks both from their roots while the types agree: elements by index, Hash values by tag, and
  // the values that References own.
  Counterparts(RTMObject& loaded, RTMObject& target) {
    Meet(&loaded, &target);
    while (!unvisited_.empty()) {
      const auto [from, to] = unvisited_.back();
      unvisited_.pop_back();
      if (!target_of_.emplace(from, to).second) continue;
      if (auto* reference = As<RTMReference>(to)) {
        links_.push_back({static_cast<RTMReference*>(from), reference});
        Meet(static_cast<RTMReference*>(from)->OwnedValue(), reference->OwnedValue());
      } else if (auto* hash = As<RTMHash>(to)) {
        MeetValues(static_cast<RTMHash&>(*from), *hash);
      } else if (auto* array = CastTo<RTMArray>(to)) {
        MeetElements(*CastTo<RTMArray>(from), *array);
      }
    }
  }

  struct Link {
    RTMReference* loaded;
    RTMReference* target;
  };
  // The References of the target that stand where the loaded value has one.
  const std::vector<Link>& Links() const { return links_; }

  // The target's object at the place where the loaded value has `object`; null if none.
  RTMObject* TargetOf(const RTMObject* object) const {
    const auto found = target_of_.find(object);
    return found == target_of_.end() ? nullptr : found->second;
  }

 private:
  void Meet(RTMObject* from, RTMObject* to) {
    if (from && to && from->GetTypeName() == to->GetTypeName()) unvisited_.emplace_back(from, to);
  }

  void MeetElements(RTMArray& from, RTMArray& to) {
    const size_t count = std::min(from.Elements().size(), to.Elements().size());
    for (size_t index = 0; index < count; ++index) {
      Meet(from.Elements()[index], to.Elements()[index]);
    }
  }

  // Both lists of entries are sorted by tag.
  void MeetValues(RTMHash& from, RTMHash& to) {
    int32_t from_position = 0;
    int32_t to_position = 0;
    while (from_position < from.GetLength() && to_position < to.GetLength()) {
      const RTMStrTagEntry* from_entry = from.EntryAt(from_position);
      const RTMStrTagEntry* to_entry = to.EntryAt(to_position);
      if (!from_entry || (to_entry && from_entry->Tag() < to_entry->Tag())) {
        ++from_position;
      } else if (!to_entry || to_entry->Tag() < from_entry->Tag()) {
        ++to_position;
      } else {
        Meet(from_entry->Value(), to_entry->Value());
        ++from_position;
        ++to_position;
      }
    }
  }

  std::vector<std::pair<RTMObject*, RTMObject*>> unvisited_;
  // Ownership can form a ring, so this also tells what has been visited.
  std::unordered_map<const RTMObject*, RTMObject*> target_of_;
  std::vector<Link> links_;
};

bool IsLink(const RTMReference& reference) { return !reference.OwnedValue(); }

// Empties the target's References that stand where the loaded value has a link, so that the
// assignment binds them rather than assigning through them. What they owned ends afterwards, once
// no walk over the target is under way, since a destructor may change anything.
//
// Where the loaded value owns what it holds and the target has a link, the assignment would write
// the loaded value through that link into an object that the target does not own. The link is
// emptied instead, and the target comes to own a copy, as the saved value did.
void SetLinksApart(RTMObject& loaded, RTMObject& target, RTMValueContext& context) {
  const Counterparts counterparts(loaded, target);
  std::vector<ValuePtr> ended;
  for (const auto& [from, to] : counterparts.Links()) {
    if (!IsLink(*from)) {
      if (IsLink(*to)) to->SetTarget(nullptr);
      continue;
    }
    RTMObject* owned = to->OwnedValue();
    if (owned && owned->FirstReferrer() == to && !to->NextReferrer()) {
      ended.push_back(to->Unbind());
    } else {
      to->SetTarget(nullptr);  // Another referrer takes over what it owned.
    }
  }
  for (ValuePtr& value : ended) context.ReleaseValue(std::move(value));
}

// Leads the links that the assignment gave the target into the loaded value to the target's own
// objects at the same places.
void LeadLinksHome(RTMObject& loaded, RTMObject& target, RTMValueContext& context) {
  const Counterparts counterparts(loaded, target);
  for (const auto& [from, to] : counterparts.Links()) {
    if (!IsLink(*from) || !IsLink(*to)) continue;
    if (RTMObject* home = counterparts.TargetOf(to->Referent())) {
      to->SetTarget(home, &context, to->Window());
    } else if (RTMObject* pending = counterparts.TargetOf(to->PendingContainer())) {
      to->SetPendingTarget(*pending, to->PendingIndex(), &context);
    }
  }
}

}  // namespace

ZAMError RTMValueContext::CommitLoadedValue(RTMObject& value) {
  RTMObject* const outer = loaded_value_;
  loaded_value_ = &value;
  const ZAMError result = value.CommitAllReference(*this);
  loaded_value_ = outer;
  return result;
}

ZAMError RTMValueContext::MoveLoadedValue(RTMObject& target, ValuePtr loaded) {
  SetLinksApart(*loaded, target, *this);
  // Through a Reference, so that the loaded value outlasts the assignment.
  ValuePtr source = NewReference(loaded.get());
  const ZAMError result = target.Move(*this, source);
  ReleaseValue(std::move(source));
  if (result.Succeeded()) LeadLinksHome(*loaded, target, *this);
  ReleaseValue(std::move(loaded));
  return result;
}

}  // namespace pimora
