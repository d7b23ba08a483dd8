// Growable arrays of pointers, which also serve as stacks and as name dictionaries.
//
//   EPtrArray<T>        borrows its elements
//   EOwningPtrArray<T>  deletes them
//   ETaggedArray<T>     owns values under names, sorted by name
//
// Slots may be null, and indexes are forgiving: reading outside the array gives null, storing
// beyond its end makes it grow, and ranges are clipped. A negative count means "to the end".
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/memory/sizes.h"
#include "base/object.h"
#include "base/text/wide_string.h"

namespace pimora {

// The storage of all variants. Operations that could leak or share an owned element are protected.
template <class T>
class EPtrArrayBase : public ZAMObject {
 public:
  static constexpr char kClassName[] = "EPtrArray";
  const char* GetClassName() const override { return kClassName; }
  void* DynamicCast(std::string_view name) override {
    return name == kClassName ? this : ZAMObject::DynamicCast(name);
  }

  int GetCount() const { return static_cast<int>(items_.size()); }
  int GetCapacity() const { return static_cast<int>(items_.capacity()); }
  bool IsEmpty() const { return items_.empty(); }
  T* GetAt(int index) const { return Holds(index) ? items_[static_cast<size_t>(index)] : nullptr; }
  // The element `depth` places below the last one.
  T* Peek(int depth = 0) const { return Holds(depth) ? GetAt(GetCount() - 1 - depth) : nullptr; }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T* const* begin() const { return items_.data(); }
  T* const* end() const { return items_.data() + items_.size(); }
  T* operator[](size_t index) const { return items_[index]; }

  // The first index from `start` that holds `element`, or -1.
  int Find(const T* element, int start = 0) const {
    for (int i = start; Holds(i); ++i) {
      if (GetAt(i) == element) return i;
    }
    return -1;
  }

  void Swap(int first, int second) {
    if (Holds(first) && Holds(second)) std::iter_swap(Slot(first), Slot(second));
  }

  // Sets the capacity exactly, unless that would lose elements. A positive `step` is remembered as
  // the amount to grow by; without one the array grows by half.
  void SetLimit(int capacity, int step = 0) {
    if (step > 0) step_ = step;
    if (capacity >= GetCount()) AllocateBuffer(static_cast<size_t>(capacity));
  }

 protected:
  bool Holds(int index) const { return static_cast<size_t>(index) < items_.size(); }

  std::span<T* const> Range(int start, int count) const {
    if (!Holds(start)) return {};
    const auto available = static_cast<size_t>(GetCount() - start);
    return {begin() + start, std::min(static_cast<size_t>(count), available)};
  }

  // Whatever the arithmetic of a caller, the slots stay below the heap's limit of a block.
  static constexpr int64_t kMaxCount = kAllocationLimit / sizeof(T*) / 2;

  // New slots are null. Shrinking keeps the memory. A count beyond the limit changes nothing and
  // gives false.
  bool SetSize(int64_t count, int step = 0) {
    if (step > 0) step_ = step;
    if (count < 0 || count > kMaxCount) return false;
    const auto size = static_cast<size_t>(count);
    if (size > items_.capacity()) {
      const auto unit = static_cast<size_t>(step_ > 0 ? step_ : std::max(GetCount() / 2, 1));
      items_.reserve(size + unit - size % unit);
    }
    items_.resize(size);
    return true;
  }

  // -1 when the array is full.
  int Add(T* element) {
    const int index = GetCount();
    if (!SetSize(int64_t{index} + 1)) return -1;
    items_.back() = element;
    return index;
  }

  // Gives false, storing nothing, when the index lies beyond the limit.
  bool SetAtGrow(int index, T* element) {
    if (index < 0 || (!Holds(index) && !SetSize(int64_t{index} + 1))) return false;
    *Slot(index) = element;
    return true;
  }

  void InsertAt(int index, T* element) { InsertRange(index, {&element, 1}); }

  void InsertRange(int index, std::span<T* const> elements) {
    if (index < 0 || elements.empty()) return;
    const int old_end = std::max(GetCount(), index);
    if (!SetSize(int64_t{old_end} + static_cast<int64_t>(elements.size()))) return;
    std::copy_backward(Slot(index), Slot(old_end), items_.end());
    std::copy(elements.begin(), elements.end(), Slot(index));
  }

  void RemoveAt(int index, int count = 1) {
    const auto removed = static_cast<int>(Range(index, count).size());
    if (removed > 0) items_.erase(Slot(index), Slot(index + removed));
  }

  T* Pop() {
    T* last = Peek();
    if (!IsEmpty()) items_.pop_back();
    return last;
  }

  // Also gives the memory back.
  void RemoveAll() { items_ = std::vector<T*>(); }

  std::vector<T*> items_;
  int step_ = 0;

 private:
  auto Slot(int index) { return items_.begin() + index; }

  void AllocateBuffer(size_t capacity) {
    std::vector<T*> items;
    items.reserve(capacity);
    items.assign(items_.begin(), items_.end());
    items_.swap(items);
  }
};

template <class T>
class EPtrArray : public EPtrArrayBase<T> {
  using Base = EPtrArrayBase<T>;

 public:
  EPtrArray() = default;
  EPtrArray(const EPtrArray& other, int start, int count = -1) {
    this->step_ = other.step_;
    this->InsertRange(0, other.Range(start, count));
  }

  using Base::Add;
  using Base::InsertAt;
  using Base::Pop;
  using Base::RemoveAll;
  using Base::RemoveAt;
  using Base::SetAtGrow;
  using Base::SetSize;

  // `other` may be this array.
  void InsertArray(int index, const EPtrArray& other, int start = 0, int count = -1) {
    this->InsertRange(index, EPtrArray(other, start, count).items_);
  }
};

// Elements die from the last to the first, each after it has left its slot, so a destructor may
// look at the array and may delete other elements of it.
template <class T, class Deleter = std::default_delete<T>>
class EOwningPtrArray : public EPtrArrayBase<T> {
  using Base = EPtrArrayBase<T>;

 public:
  using Owner = std::unique_ptr<T, Deleter>;

  EOwningPtrArray() = default;
  EOwningPtrArray(EOwningPtrArray&& other) noexcept { *this = std::move(other); }
  EOwningPtrArray& operator=(EOwningPtrArray&& other) noexcept {
    if (this == &other) return *this;
    DeleteAll();
    this->items_.swap(other.items_);
    this->step_ = other.step_;
    return *this;
  }
  ~EOwningPtrArray() override { DeleteAll(); }

  // -1, deleting the element, when the array is full.
  int Add(Owner element) {
    const int index = Base::Add(element.get());
    if (index >= 0) element.release();
    return index;
  }

  void InsertAt(int index, Owner element) {
    if (index >= 0) Base::InsertAt(index, element.release());
  }

  // Deletes what the slot held. An index beyond the limit deletes the new element instead.
  void ReplaceAt(int index, Owner element) {
    T* const replaced = this->GetAt(index);
    if (!Base::SetAtGrow(index, element.get())) return;
    element.release();
    const Owner old(replaced);
  }

  // Fills an empty or missing slot with a new T. `index` is not negative; one beyond the limit
  // gives null.
  T* GetAtOrCreate(int index) {
    if (this->GetAt(index) == nullptr) ReplaceAt(index, Owner(new T()));
    return this->GetAt(index);
  }

  // Makes this array a deep copy of `other`, reusing the elements it has.
  void Assign(const EOwningPtrArray& other) {
    SetSize(other.GetCount());
    for (int i = 0; i < other.GetCount(); ++i) {
      *GetAtOrCreate(i) = other.GetAt(i) != nullptr ? *other.GetAt(i) : T();
    }
  }

  // Takes an element out and closes the gap.
  Owner DetachAt(int index) {
    Owner element(this->GetAt(index));
    Base::RemoveAt(index);
    return element;
  }

  Owner Pop() { return Owner(Base::Pop()); }

  void DeleteAt(int index, int count = 1) {
    const std::span<T* const> range = this->Range(index, count);
    EOwningPtrArray doomed;
    doomed.items_.assign(range.begin(), range.end());
    Base::RemoveAt(index, count);
  }

  // Deletes the elements that no longer fit.
  void SetSize(int count, int step = 0) {
    while (count >= 0 && this->GetCount() > count) Pop();
    Base::SetSize(count, step);
  }

  void DeleteAll() {
    SetSize(0);
    Base::RemoveAll();
  }
};

// A value under a name. The record is usable as that name.
template <class T>
class ETaggedObject : public EWideString {
 public:
  ETaggedObject(std::u16string_view tag, std::unique_ptr<T> value)
      : EWideString(tag), value_(std::move(value)) {}

  const EWideString& GetTag() const { return *this; }
  T* GetValue() const { return value_.get(); }
  void SetValue(std::unique_ptr<T> value) { value_ = std::move(value); }

 private:
  std::unique_ptr<T> value_;
};

// Tags are compared exactly, unit by unit.
template <class T>
class ETaggedArray : public EOwningPtrArray<ETaggedObject<T>> {
 public:
  // The index of the first record with `tag`, or the place where it would be inserted.
  int SearchTag(std::u16string_view tag) const {
    const auto is_before = [tag](const ETaggedObject<T>* record) { return record->view() < tag; };
    return static_cast<int>(std::ranges::partition_point(*this, is_before) - this->begin());
  }

  // The index of the first record with `tag`, or -1.
  int IndexOfTag(std::u16string_view tag) const {
    const int index = SearchTag(tag);
    return HasTagAt(index, tag) ? index : -1;
  }

  // The value under `tag`, or null.
  T* FindTag(std::u16string_view tag) const {
    const ETaggedObject<T>* record = this->GetAt(IndexOfTag(tag));
    return record != nullptr ? record->GetValue() : nullptr;
  }

  // Replaces the value under `tag`, or adds it. Gives the record's index.
  int SetByTag(std::u16string_view tag, std::unique_ptr<T> value) {
    const int index = SearchTag(tag);
    if (!HasTagAt(index, tag)) return InsertRecord(index, tag, std::move(value));
    this->GetAt(index)->SetValue(std::move(value));
    return index;
  }

  // Adds a record in front of any that have the same tag. Gives its index.
  int InsertByTag(std::u16string_view tag, std::unique_ptr<T> value) {
    return InsertRecord(SearchTag(tag), tag, std::move(value));
  }

 private:
  bool HasTagAt(int index, std::u16string_view tag) const {
    return this->Holds(index) && this->GetAt(index)->view() == tag;
  }

  int InsertRecord(int index, std::u16string_view tag, std::unique_ptr<T> value) {
    this->InsertAt(index, std::make_unique<ETaggedObject<T>>(tag, std::move(value)));
    return index;
  }
};

}  // namespace pimora
