#include "script/object/runtime/save_scope.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "script/object/runtime/nesting.h"

namespace pimora {

struct SaveScope::Notes {
  std::unordered_map<const RTMObject*, Place> places;
  std::unordered_set<const RTMObject*> prepared;
  // The walk is a loop over this list, since values may be nested to any depth.
  std::vector<RTMObject*> waiting;
  bool walking = false;
  const RTMObject* saved_value = nullptr;
};

thread_local SaveScope::Notes* SaveScope::notes_ = nullptr;

SaveScope::SaveScope() : own_notes_(notes_ ? nullptr : std::make_unique<Notes>()) {
  if (own_notes_) notes_ = own_notes_.get();
}

SaveScope::~SaveScope() {
  if (own_notes_) notes_ = nullptr;
}

void SaveScope::Prepare(RTMObject& object) {
  Notes& notes = *notes_;
  if (!CanHoldValues(object) || !notes.prepared.insert(&object).second) return;
  notes.waiting.push_back(&object);
  if (notes.walking) return;

  notes.walking = true;
  while (!notes.waiting.empty()) {
    RTMObject* next = notes.waiting.back();
    notes.waiting.pop_back();
    next->PrepareSave();
  }
  notes.walking = false;
}

void SaveScope::PrepareSavedValue(RTMObject& value) {
  if (own_notes_) own_notes_->saved_value = &value;
  Prepare(value);
}

void SaveScope::PrepareMember(RTMObject& member, Place place) {
  // No path leads to or through a plain value that nothing refers to, and most values are that.
  if (!CanHoldValues(member) && !member.HasReferrers()) return;
  notes_->places.insert_or_assign(&member, place);
  Prepare(member);
}

std::optional<SaveScope::Place> SaveScope::FindPlace(const RTMObject& object) const {
  const auto found = notes_->places.find(&object);
  if (found == notes_->places.end()) return std::nullopt;
  return found->second;
}

size_t SaveScope::PlaceCount() const { return notes_->places.size(); }

const RTMObject* SaveScope::SavedValue() const { return notes_->saved_value; }

}  // namespace pimora
