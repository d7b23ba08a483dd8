// The script's Hash: owned values under text tags, with an optional default element from which a
// value is made when an entry without one is read.
//
// Scripts see the entries sorted by tag and can address them by position. Most only ever use tags,
// so tags are found through a hash index, and new entries are sorted in only when a position is
// next asked for. Code that has a tag should stay with FindEntry and FindOrAddEntry.
#pragma once

#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "script/object/value_list.h"

namespace pimora {

// An entry keeps its address for as long as it exists.
class RTMStrTagEntry {
 public:
  std::u16string_view Tag() const { return tag_; }
  // Null for an entry that was named but never assigned.
  RTMObject* Value() const { return value_.get(); }
  // Deletes the old value and returns the new one.
  RTMObject* SetValue(ValuePtr value);

 private:
  friend class RTMHash;

  std::u16string tag_;
  ValuePtr value_;
  size_t hash_ = 0;
  RTMStrTagEntry* next_in_bucket_ = nullptr;
};

class RTMHash final : public RTMObject {
  ZAM_CLASS(RTMHash, RTMObject);

  static constexpr TypeCode kType = TypeCode::kHash;
  static constexpr std::u16string_view kTypeName = u"Hash";

  RTMHash() : RTMObject(kType) {}
  ~RTMHash() override;

  int32_t GetLength() const { return static_cast<int32_t>(entries_.size()); }

  // ---- By tag.

  RTMStrTagEntry* FindEntry(std::u16string_view tag) const;
  // Inline, as scripts look up tags all the time, mostly finding them.
  RTMStrTagEntry& FindOrAddEntry(std::u16string_view tag) {
    const size_t hash = HashOfTag(tag);
    if (RTMStrTagEntry* existing = FindEntry(tag, hash)) return *existing;
    return AddEntry(tag, hash);
  }
  // The value under a tag, or null.
  RTMObject* FindTag(std::u16string_view tag) const;
  // The entry's value, made from the default element if it has none. Null without either.
  RTMObject* GetOrMakeValue(RTMStrTagEntry& entry);

  // Visits the values in no particular order. `visit` must leave the Hash alone.
  template <typename Visitor>
  void ForEachValue(Visitor visit) const {
    for (const auto& entry : entries_) {
      if (entry->Value()) visit(*entry->Value());
    }
  }

  // ---- By position.

  // Null outside the Hash.
  RTMStrTagEntry* EntryAt(int32_t position) const;
  // Where the tag is, or where it would be inserted.
  int32_t OrderIndex(std::u16string_view tag) const;

  // ---- For host classes that exchange parameters as Hashes. A setter keeps a value that already
  // has the right type; a getter converts among Integer, Real and String.

  void SetInteger(std::u16string_view tag, int32_t value);
  void SetReal(std::u16string_view tag, double value);
  void SetString(std::u16string_view tag, std::u16string_view text);
  int32_t GetInteger(std::u16string_view tag, int32_t default_value = 0) const;
  double GetReal(std::u16string_view tag, double default_value = 0.0) const;
  std::u16string GetString(std::u16string_view tag, std::u16string_view default_text = {}) const;

  // ---- Removing entries. The Remove forms delete or hand over; the Release forms release.

  ValuePtr RemoveAt(int32_t position);
  void RemoveAll();
  void ReleaseAt(RTMValueContext& context, int32_t position);
  // Leaves an entry without a value alone.
  void ReleaseByTag(RTMValueContext& context, std::u16string_view tag);
  void ReleaseAll(RTMValueContext& context);

  // The default element.
  RTMObject* ElementPrototype() const { return prototype_.get(); }
  void SetElementPrototype(ValuePtr prototype);
  ValuePtr TakeElementPrototype() { return std::move(prototype_); }

  // Stores copies (see DuplicateElement) of the source's values under their tags. False, with
  // nothing stored, when they are nested too deeply.
  bool MergeDuplicates(const RTMHash& source);
  // Leaves exactly the source's tags, assigning to the values already there where it can.
  ZAMError AssignFrom(RTMValueContext& context, const RTMHash& source);

  bool HasOnlyValueTypes() const;
  void DetachValueReferrers(RTMValueContext& context);

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;
  ZAMError SizeOf(int64_t& size) override;

  // Adds an entry for a tag that has none.
  ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name) override;
  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) override;
  RTMObject* GetElement(int32_t element_index) override;
  RTMObject* SetElement(int32_t element_index, ValuePtr value) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void ReleaseContents(RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

 private:
  using EntryList = std::vector<std::unique_ptr<RTMStrTagEntry>>;

  enum class OtherEntries { kKeep, kRemove };

  // Only the index sees these, so they may change. Tags are short, so the hash takes four units at
  // a time, the last four overlapping the others. Each step's rotation brings the top quarter of
  // its product, which every bit of the word reaches, down to the low bits that choose a bucket; a
  // product's lower bits miss the high units, and a rotation that left them there would put tags
  // that differ only in their last unit into one bucket. Every step can be undone, so a tag of up
  // to four units is the only one of its size with its hash, which IsSameTagOfHash() relies on.
  static size_t HashOfTag(std::u16string_view tag) {
    // The undoing needs all the word's bits: a narrower hash would let short tags share one.
    static_assert(sizeof(size_t) == sizeof(uint64_t));
    constexpr uint64_t kMultiplier = 0x9E37'79B9'7F4A'7C15;
    constexpr int kTopQuarter = 16;
    const auto mix = [](uint64_t hash, uint64_t word) {
      return std::rotl((hash ^ word) * kMultiplier, kTopQuarter);
    };
    const char16_t* units = tag.data();
    const size_t size = tag.size();
    uint64_t hash = size * kMultiplier;
    if (size < 4) {
      hash = mix(hash, ShortWord(units, size));
    } else {
      for (size_t index = 0; index + 4 < size; index += 4) hash = mix(hash, WordAt(units + index));
      hash = mix(hash, WordAt(units + size - 4));
    }
    return static_cast<size_t>(hash);
  }
  static uint64_t WordAt(const char16_t* units) {
    uint64_t word = 0;
    std::memcpy(&word, units, sizeof(word));
    return word;
  }
  // Fewer than four units. An empty tag may have no storage at all (a plug-in's null tag).
  static uint64_t ShortWord(const char16_t* units, size_t count) {
    uint64_t word = 0;
    switch (count) {
      case 3:
        word = uint64_t{units[2]} << 32;
        [[fallthrough]];
      case 2:
        word |= uint64_t{units[1]} << 16;
        [[fallthrough]];
      case 1:
        word |= units[0];
        break;
      default:
        break;
    }
    return word;
  }
  // As tag == other, but comparing four units at a time where the standard compares them one by
  // one.
  static bool IsSameTag(std::u16string_view tag, std::u16string_view other) {
    const size_t size = tag.size();
    if (size != other.size()) return false;
    if (size < 4) return ShortWord(tag.data(), size) == ShortWord(other.data(), size);
    for (size_t index = 0; index + 4 < size; index += 4) {
      if (WordAt(tag.data() + index) != WordAt(other.data() + index)) return false;
    }
    return WordAt(tag.data() + size - 4) == WordAt(other.data() + size - 4);
  }

  // IsSameTag() for tags whose hashes are equal.
  static bool IsSameTagOfHash(std::u16string_view tag, std::u16string_view other) {
    if (tag.size() <= 4) return tag.size() == other.size();
    return IsSameTag(tag, other);
  }

  const EntryList& SortedEntries() const;
  RTMStrTagEntry* FindEntry(std::u16string_view tag, size_t hash) const {
    if (buckets_.empty()) return nullptr;
    RTMStrTagEntry* entry = buckets_[BucketOf(hash)];
    while (entry && (entry->hash_ != hash || !IsSameTagOfHash(entry->tag_, tag))) {
      entry = entry->next_in_bucket_;
    }
    return entry;
  }
  RTMStrTagEntry& AddEntry(std::u16string_view tag, size_t hash);
  size_t BucketOf(size_t hash) const { return hash & (buckets_.size() - 1); }
  void GrowIndex();
  // Empties the References that are pending on one entry, or on any for null.
  void CancelPendingReferrers(const RTMStrTagEntry* entry);
  // Empties the Hash and hands over the values.
  ValueList TakeAllValues();
  ValueList TakeEntriesUnusedBy(const RTMHash& source);
  ZAMError StoreDuplicates(const RTMHash& source, OtherEntries others);

  mutable EntryList entries_;  // The first sorted_count_ by tag, the rest as they were added.
  mutable std::atomic<size_t> sorted_count_ = 0;
  std::vector<RTMStrTagEntry*> buckets_;  // None, or a power of two.
  ValuePtr prototype_;
};

}  // namespace pimora
