// An ordered list of owned values in which a slot may be empty: an Array's elements, the value
// stack, the arguments of a call.
//
// A Reference that is a member of a class instance knows the instance while it is in the
// instance's list, so that a search for its place can climb instead of walking down whole values.
// Every way out of a list, and a move of the whole list, makes a Reference forget it.
//
// Ending a value can run script code that changes this very list. So every operation takes a value
// out before it ends it, and no caller may keep an iterator across a release.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "script/object/object.h"

namespace pimora {

// For a Reference: it no longer lies where it knew it lay.
void ForgetHolder(RTMObject& reference);

class ValueList {
 public:
  // Lists this short keep their slots in the list itself, so that an instance of a class with
  // few members needs no block of its own.
  static constexpr size_t kInlineSlots = 3;

  ValueList() = default;
  ValueList(ValueList&& other) noexcept { TakeSlotsOf(other); }
  ValueList& operator=(ValueList&&) = delete;
  ~ValueList() {
    Clear();
    if (!IsInline()) ::operator delete(slots_);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  RTMObject* const* begin() const { return slots_; }
  RTMObject* const* end() const { return slots_ + size_; }

  // Unchecked.
  RTMObject* operator[](size_t index) const { return slots_[index]; }
  RTMObject* back() const { return slots_[size_ - 1]; }
  // Null beyond the end, which is also where a negative index lands.
  RTMObject* At(size_t index) const { return index < size_ ? slots_[index] : nullptr; }

  void Reserve(size_t count) {
    if (count > capacity_) Reallocate(count);
  }
  // Takes the value even when growing fails, since callers such as the fast loop still keep it
  // elsewhere and would otherwise end it twice.
  void Push(ValuePtr value) {
    RTMObject* pushed = value.release();
    if (size_ == capacity_) [[unlikely]]
      Grow(size_ + 1);
    slots_[size_++] = pushed;
  }

  // The list must not be empty.
  ValuePtr Pop() {
    ValuePtr value(slots_[--size_]);
    Leaving(value.get());
    return value;
  }

  // Leaves the slot empty. Null beyond the end.
  ValuePtr Take(size_t index) {
    ValuePtr value(index < size_ ? std::exchange(slots_[index], nullptr) : nullptr);
    Leaving(value.get());
    return value;
  }

  // Closes the gap. Null beyond the end.
  ValuePtr Remove(size_t index);
  // Moves up to `count` slots into a list of their own and closes the gap.
  ValueList Extract(size_t start, size_t count);

  // Both grow the list with empty slots when the index lies beyond its end. Set deletes the value
  // that it replaces, and returns the new one.
  RTMObject* Set(size_t index, ValuePtr value);
  void Insert(size_t index, ValuePtr value);

  void Swap(size_t first, size_t second) {
    std::swap(slots_[first], slots_[second]);
    Leaving(slots_[first]);
    Leaving(slots_[second]);
  }
  void SwapContents(ValueList& other);

  // Adds empty slots, or deletes values from the last down.
  void Resize(size_t count);
  void Clear() {
    if (size_ != 0) Resize(0);
  }

  // Releases the values, first to last, and leaves the list empty.
  void ReleaseAll(RTMValueContext& context);

 private:
  static void Leaving(RTMObject* value) {
    if (value && value->Type() == TypeCode::kReference) ForgetHolder(*value);
  }
  void ForgetHolders() {
    for (RTMObject* value : *this) Leaving(value);
  }

  bool IsInline() const { return slots_ == inline_slots_; }
  // Room for at least `count` slots, at least doubling what there is.
  void Grow(size_t count) { Reallocate(std::max(count, size_t{2} * capacity_)); }
  void Reallocate(size_t capacity);
  void FreeSlots();
  // Moves the slots of `other`, which is left empty and inline, into this list, which holds none.
  void TakeSlotsOf(ValueList& other) noexcept;

  // Points at inline_slots_ until the list outgrows them.
  RTMObject** slots_ = inline_slots_;
  uint32_t size_ = 0;
  uint32_t capacity_ = kInlineSlots;
  RTMObject* inline_slots_[kInlineSlots] = {};
};

}  // namespace pimora
