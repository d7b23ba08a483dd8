/*
 * Stores owned values under text tags, in one vector that serves two kinds of lookup. Searches by
 * tag follow chains of bare entry pointers from buckets_, while access by position first has
 * SortedEntries() bring the vector into tag order. New entries join an unsorted tail, and
 * sorted_count_ says how much of the front is in order. Whatever removes entries must therefore
 * keep the vector, the chains and that count in step, and first cancel the References pending on
 * those entries. Copying either replaces values through StoreDuplicates() or assigns into the
 * existing ones through AssignFrom().
 */
#include "script/object/values/hash.h"

#include <algorithm>
#include <cstring>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/runtime/nesting.h"
#include "script/object/runtime/save_scope.h"
#include "script/object/value_context.h"
#include "script/object/values/element_assignment.h"

namespace pimora {
namespace {

constexpr ZAMError kUndefinedHashOperator = u"定義されていない Hash 型への演算です。";
constexpr ZAMError kHashLoadFailed = u"連想配列の読み込みに失敗しました。";

// Must be a power of two: doubling keeps it one, and BucketOf() uses the size less one as a mask.
constexpr size_t kFewestBuckets = 8;
// As a saved tag's length: a position without an entry. Never written, and skipped when read.
constexpr uint32_t kNoEntry = 0xFFFF'FFFF;

std::u16string_view TagOf(const std::unique_ptr<RTMStrTagEntry>& entry) { return entry->Tag(); }

}  // namespace

RTMObject* RTMStrTagEntry::SetValue(ValuePtr value) {
  RTMObject* stored = value.get();
  // The new value is in place before the old one is disposed of, so whatever runs as the old one
  // ends already finds the new one.
  DisposeValue(std::exchange(value_, std::move(value)));
  return stored;
}

RTMHash::~RTMHash() {
  DisposeValue(std::move(prototype_));
  RemoveAll();
}

// ---- The index by tag.

RTMStrTagEntry* RTMHash::FindEntry(std::u16string_view tag) const {
  return FindEntry(tag, HashOfTag(tag));
}

RTMObject* RTMHash::FindTag(std::u16string_view tag) const {
  const RTMStrTagEntry* entry = FindEntry(tag);
  return entry ? entry->Value() : nullptr;
}

// The tag must not be present yet, as nothing here looks for it. The first entry creates 8
// buckets, and the fifth finds 2 * 4 >= 8 and doubles them to 16. sorted_count_ stays as it is,
// which marks the entry as not yet sorted in.
RTMStrTagEntry& RTMHash::AddEntry(std::u16string_view tag, size_t hash) {
  // About twice as many buckets as entries or more, so that most searches meet their tag first.
  if (2 * entries_.size() >= buckets_.size()) GrowIndex();
  RTMStrTagEntry& entry = *entries_.emplace_back(std::make_unique<RTMStrTagEntry>());
  entry.tag_ = tag;
  entry.hash_ = hash;
  entry.next_in_bucket_ = std::exchange(buckets_[BucketOf(hash)], &entry);
  return entry;
}

void RTMHash::GrowIndex() {
  buckets_.assign(std::max(kFewestBuckets, 2 * buckets_.size()), nullptr);
  for (const auto& entry : entries_) {
    // Each chain is rebuilt from the stored hashes, overwriting the old links. The entries
    // themselves don't move, so pointers to them stay good.
    entry->next_in_bucket_ = std::exchange(buckets_[BucketOf(entry->hash_)], entry.get());
  }
}

// The made value is kept in the entry, so later reads return the same object.
RTMObject* RTMHash::GetOrMakeValue(RTMStrTagEntry& entry) {
  if (!entry.value_) entry.value_ = DuplicateObject(prototype_.get());
  return entry.Value();
}

// ---- The order by position.

const RTMHash::EntryList& RTMHash::SortedEntries() const {
  // The acquire pairs with the release store below: a thread that sees the full count also sees
  // the finished order.
  if (sorted_count_.load(std::memory_order_acquire) == entries_.size()) return entries_;

  // Threads that only read a Hash do not expect to need a lock of their own.
  const ReferenceLock lock;
  // The count is read again under the lock, since another thread may have done the sorting
  // meanwhile. The tail is then empty, and the sort and merge below do nothing.
  const auto added = entries_.begin() + static_cast<ptrdiff_t>(sorted_count_.load());
  if (entries_.end() - added == 1) {
    // A single new entry needs only a binary search and a shift: b added after a, c, d is rotated
    // into second place. A longer tail is sorted by itself and merged in.
    const auto place = std::ranges::lower_bound(entries_.begin(), added, TagOf(*added), {}, TagOf);
    std::rotate(place, added, entries_.end());
  } else {
    std::ranges::sort(added, entries_.end(), {}, TagOf);
    std::ranges::inplace_merge(entries_, added, {}, TagOf);
  }
  sorted_count_.store(entries_.size(), std::memory_order_release);
  return entries_;
}

RTMStrTagEntry* RTMHash::EntryAt(int32_t position) const {
  // A negative position becomes a huge index, so the one comparison rejects it too.
  const auto index = static_cast<size_t>(position);
  return index < entries_.size() ? SortedEntries()[index].get() : nullptr;
}

// The result alone doesn't show whether the tag exists: with tags a and c, both b and c give 1.
int32_t RTMHash::OrderIndex(std::u16string_view tag) const {
  const EntryList& entries = SortedEntries();
  return static_cast<int32_t>(std::ranges::lower_bound(entries, tag, {}, TagOf) - entries.begin());
}

// ---- Removing entries.

void RTMHash::CancelPendingReferrers(const RTMStrTagEntry* entry) {
  const ReferenceLock lock;
  for (RTMReference* pending = FirstPendingReferrer(); pending;) {
    // Read before SetTarget(), which may take this Reference off the list. A null entry matches
    // every pending Reference.
    RTMReference* next = pending->NextReferrer();
    if (!entry || pending->PendingEntry() == entry) pending->SetTarget(nullptr);
    pending = next;
  }
}

ValuePtr RTMHash::RemoveAt(int32_t position) {
  RTMStrTagEntry* entry = EntryAt(position);
  if (!entry) return nullptr;
  // Must come before the erase, or a pending Reference would keep the address of a deleted entry.
  CancelPendingReferrers(entry);

  // Following the links rather than the entries lets the head of a chain be unlinked like any
  // other entry.
  RTMStrTagEntry** link = &buckets_[BucketOf(entry->hash_)];
  while (*link != entry) link = &(*link)->next_in_bucket_;
  *link = entry->next_in_bucket_;

  ValuePtr value = std::move(entry->value_);
  entries_.erase(entries_.begin() + position);
  // EntryAt() has sorted the whole vector, and taking one entry out leaves the rest in order.
  sorted_count_ = entries_.size();
  return value;
}

ValueList RTMHash::TakeAllValues() {
  CancelPendingReferrers(nullptr);
  // The order shows only when a value has something to do as it ends.
  bool order_matters = false;
  // Without such values the sort is skipped and they are taken in stored order.
  ForEachValue(
      [&](const RTMObject& value) { order_matters = order_matters || CanHoldValues(value); });

  ValueList values;
  values.Reserve(entries_.size());
  for (const auto& entry : order_matters ? SortedEntries() : entries_) {
    values.Push(std::move(entry->value_));
  }
  entries_.clear();
  // The buckets hold bare pointers to the entries just deleted. The values go to the caller, so by
  // the time they end the Hash is already empty and consistent.
  buckets_.clear();
  sorted_count_ = 0;
  return values;
}

void RTMHash::RemoveAll() { TakeAllValues().Clear(); }

void RTMHash::ReleaseAt(RTMValueContext& context, int32_t position) {
  context.ReleaseValue(RemoveAt(position));
}

void RTMHash::ReleaseByTag(RTMValueContext& context, std::u16string_view tag) {
  // Without this test, an absent tag would release the entry that OrderIndex() gives as its
  // insertion point.
  if (FindTag(tag)) ReleaseAt(context, OrderIndex(tag));
}

void RTMHash::ReleaseAll(RTMValueContext& context) { TakeAllValues().ReleaseAll(context); }

void RTMHash::ReleaseContents(RTMValueContext& context) { ReleaseAll(context); }

void RTMHash::DetachValueReferrers(RTMValueContext& context) {
  // What lies deeper than the limit lets go when it is deleted.
  const NestingLevel nesting;
  if (nesting.TooDeep() || entries_.empty()) return;
  const LifeWatch watch(*this);
  // Detaching may change or even delete this Hash, so the watch, the length and the entry are
  // looked at afresh on each round.
  for (int32_t position = 0; watch.Alive() && position < GetLength(); ++position) {
    if (RTMObject* value = EntryAt(position)->Value()) value->DetachReferrers(context);
  }
}

void RTMHash::DetachReferrers(RTMValueContext& context) {
  RTMObject::DetachReferrers(context);
  DetachValueReferrers(context);
}

// ---- Copying and assignment.

void RTMHash::SetElementPrototype(ValuePtr prototype) {
  DisposeValue(std::exchange(prototype_, std::move(prototype)));
}

ZAMError RTMHash::StoreDuplicates(const RTMHash& source, OtherEntries others) {
  // Copy first, and delete last: the source may be this Hash or one of its values.
  std::vector<std::pair<std::u16string, ValuePtr>> copies;
  copies.reserve(source.entries_.size());
  for (const auto& entry : source.SortedEntries()) {
    // A tag without a value is not copied, so it is missing from duplicates too.
    if (!entry->value_) continue;
    copies.emplace_back(entry->tag_, DuplicateElement(*entry->value_));
    // Nothing in this Hash has changed yet, so failing here leaves it whole.
    if (!copies.back().second) return NestingLevel::kTooDeep;
  }

  ValueList replaced = others == OtherEntries::kRemove ? TakeAllValues() : ValueList();
  // The copies arrive in tag order, so filling an empty Hash leaves it sorted and no later sort is
  // needed. Adding a to a Hash that holds b would not.
  const bool stays_sorted = entries_.empty();
  for (auto& [tag, copy] : copies) {
    ValuePtr old = std::exchange(FindOrAddEntry(tag).value_, std::move(copy));
    if (old) replaced.Push(std::move(old));
  }
  if (stays_sorted) sorted_count_ = entries_.size();
  return zamErrSuccess;
}

bool RTMHash::MergeDuplicates(const RTMHash& source) {
  return StoreDuplicates(source, OtherEntries::kKeep).Succeeded();
}

ValuePtr RTMHash::Duplicate() {
  auto copy = std::make_unique<RTMHash>();
  if (!copy->MergeDuplicates(*this)) return nullptr;
  copy->prototype_ = DuplicateObject(prototype_.get());
  // A null copy is an error only if there was a default element to copy.
  if (prototype_ && !copy->prototype_) return nullptr;
  return copy;
}

ZAMError RTMHash::Move(RTMValueContext& context, ValuePtr& source) {
  RTMObject* value = FinalValue(source.get());
  if (!value) return kNoSourceObject;
  if (!As<RTMHash>(value)) return u"定義されていない Hash 型への代入です。";

  // With a default element, values are assigned one by one so that they keep their types; without
  // one, copies replace everything.
  if (prototype_) {
    ValuePtr snapshot;
    RETURN_IF_ERROR(SnapshotIfOverlapping(*this, value, snapshot));
    RETURN_IF_ERROR(AssignFrom(context, *As<RTMHash>(value)));
  } else if (value != this) {
    RETURN_IF_ERROR(StoreDuplicates(*As<RTMHash>(value), OtherEntries::kRemove));
  }
  // Reached only on success. After an error the source is still the caller's.
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

// Entries beyond the source's count go even if the source has their tags, and come back as new
// values of the default type.
ValueList RTMHash::TakeEntriesUnusedBy(const RTMHash& source) {
  ValueList values;
  // Going backwards, a removal doesn't shift the positions still to be visited. If this Hash has
  // a, b, c and the source b, c, then c goes for lying beyond the count of 2, b stays, and a goes
  // for its missing tag.
  for (int32_t position = GetLength() - 1; position >= 0; --position) {
    if (position >= source.GetLength() || !source.FindEntry(EntryAt(position)->tag_)) {
      values.Push(RemoveAt(position));
    }
  }
  return values;
}

ZAMError RTMHash::AssignFrom(RTMValueContext& context, const RTMHash& source) {
  // Deleting or assigning values can end either Hash, so both are watched before the first value
  // is deleted.
  const LifeWatch self_watch(*this);
  const LifeWatch source_watch(source);
  TakeEntriesUnusedBy(source).Clear();

  for (int32_t position = 0; self_watch.Alive() && source_watch.Alive(); ++position) {
    const RTMStrTagEntry* from = source.EntryAt(position);
    // Running out of source entries is the normal end. The error after the loop means that one of
    // the Hashes was deleted on the way.
    if (!from) return zamErrSuccess;
    RTMStrTagEntry& to = FindOrAddEntry(from->tag_);
    if (!from->value_) {
      to.SetValue(nullptr);
      continue;
    }
    if (!to.value_) {
      to.value_ = MakeElementFor(*from->value_, prototype_.get());
      if (!to.value_) return NestingLevel::kTooDeep;
      // Without a default element the new value is already a copy of the source. A copy of the
      // default element still has to be assigned to.
      if (!prototype_) continue;
    }
    RETURN_IF_ERROR(AssignElementValue(context, *to.value_, *from->value_));
  }
  return kNoSourceObject;
}

// ---- Operators and elements.

ZAMError RTMHash::UnaryOperate(RTMValueContext& /*context*/, UnaryOperator /*op*/) {
  return u"定義されていない Hash 型の単項演算子です。";
}

ZAMError RTMHash::Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) {
  if (op != BinaryOperator::kAdd) return kUndefinedHashOperator;
  const RTMObject* value = FinalValue(source.get());
  if (!value) return kNoSourceObject;
  const auto* other = As<RTMHash>(value);
  if (!other) return kUndefinedHashOperator;

  // The right side wins for shared tags: {a: 1, b: 2} + {b: 3, c: 4} leaves a: 1, b: 3, c: 4 in
  // this Hash.
  RETURN_IF_ERROR(StoreDuplicates(*other, OtherEntries::kKeep));
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMHash::Compare(RTMValueContext& /*context*/, int32_t& /*truth*/,
                          Comparison /*comparison*/, RTMObject& /*other*/) {
  return u"定義されていない Hash 型の比較です。";
}

ZAMError RTMHash::SizeOf(int64_t& size) {
  size = GetLength();
  return zamErrSuccess;
}

ZAMError RTMHash::GetElementIndexByName(int32_t& element_index, std::u16string_view name) {
  // Adding an entry moves those sorted after it: naming b in a Hash of a and c returns 1 and
  // pushes c from 1 to 2, so an index taken earlier may no longer fit its tag.
  element_index = OrderIndex(FindOrAddEntry(name).Tag());
  return zamErrSuccess;
}

ZAMError RTMHash::CheckElementIndex(int32_t& element_index, int32_t index) {
  if (index < 0 || index >= GetLength()) return u"Hash 型の指標が範囲外です。";
  element_index = index;
  return zamErrSuccess;
}

RTMObject* RTMHash::GetElement(int32_t element_index) {
  RTMStrTagEntry* entry = EntryAt(element_index);
  // Reading can change the Hash, as an entry without a value is given a copy of the default
  // element here.
  return entry ? GetOrMakeValue(*entry) : nullptr;
}

RTMObject* RTMHash::SetElement(int32_t element_index, ValuePtr value) {
  RTMStrTagEntry* entry = EntryAt(element_index);
  return entry ? entry->SetValue(std::move(value)) : nullptr;
}

bool RTMHash::HasOnlyValueTypes() const {
  return std::ranges::all_of(entries_, [](const auto& entry) {
    // Relies on the order of the type codes, with the plain values numbered up to kString. Entries
    // without a value don't count against the result.
    return !entry->Value() || entry->Value()->Type() <= TypeCode::kString;
  });
}

// ---- Persistence: u32 count, each entry as a counted tag and a value, the default element.

void RTMHash::PrepareSave() {
  const SaveScope scope;
  int32_t position = 0;
  // Entries without a value take a number too, so the positions agree with EntryAt().
  for (const auto& entry : SortedEntries()) PrepareMember(entry->Value(), position++);
}

ZAMError RTMHash::Save(ZAMFileObject& file, RTMValueContext& context) {
  const SaveScope scope;
  BinaryWriter out(file);
  out.WriteI32(GetLength());
  for (const auto& entry : SortedEntries()) {
    out.WriteCountedWideText(entry->tag_);
    RETURN_IF_ERROR(context.SaveObject(file, entry->Value()));
  }
  RETURN_IF_ERROR(context.SaveObject(file, prototype_.get()));
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMHash::Load(ZAMFileObject& file, RTMValueContext& context) {
  BinaryReader in(file);
  const uint32_t count = in.ReadU32();
  if (in.Failed()) return kHashLoadFailed;

  // Cleared only once the count has been read. A failure after this leaves the entries loaded so
  // far.
  RemoveAll();
  for (uint32_t position = 0; position < count; ++position) {
    const uint32_t length = in.ReadU32();
    if (length == kNoEntry) continue;
    const std::u16string tag = in.ReadWideText(length);
    // Saved paths hold positions, so the order must be the one they were taken from.
    if (in.Failed() || (!entries_.empty() && tag <= entries_.back()->tag_)) return kHashLoadFailed;
    RTMStrTagEntry& entry = FindOrAddEntry(tag);
    // Tags must rise strictly, so a, b, b fails at the second b. Each accepted tag therefore
    // belongs at the end, and the Hash counts as sorted before its value is loaded.
    sorted_count_ = entries_.size();
    RETURN_IF_ERROR(context.LoadObject(file, entry.value_));
  }
  // The old default element lasts until all entries are read, so an earlier failure keeps it.
  SetElementPrototype(nullptr);
  return context.LoadObject(file, prototype_);
}

ZAMError RTMHash::CommitAllReference(RTMValueContext& context) {
  const NestingLevel nesting;
  if (nesting.TooDeep()) return NestingLevel::kTooDeep;

  ZAMError first_error;
  const auto commit = [&](RTMObject* value) {
    const ZAMError error = value ? value->CommitAllReference(context) : zamErrSuccess;
    // An error doesn't stop the walk: the remaining values and the default element are still
    // committed, and the first error is the one returned.
    if (first_error.Succeeded()) first_error = error;
  };
  for (const auto& entry : SortedEntries()) commit(entry->Value());
  commit(prototype_.get());
  return first_error;
}

ZAMError RTMHash::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  const SaveScope scope;
  const EntryList& entries = SortedEntries();
  DumpElementCount(out, entries.size());
  for (size_t position = 0; position < entries.size(); ++position) {
    // The line break goes before each entry but the first, so the dump doesn't end with one.
    if (position > 0) DumpText(out, u"\r\n");
    DumpElementLabel(out, level, position);
    DumpText(out, u" \"" + entries[position]->tag_ + u"\" : ");
    RETURN_IF_ERROR(DumpElement(out, entries[position]->Value(), level, context));
  }
  return zamErrSuccess;
}

}  // namespace pimora
