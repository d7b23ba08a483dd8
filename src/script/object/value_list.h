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
#include <utility>
#include <vector>

#include "script/object/object.h"

namespace pimora {

// For a Reference: it no longer lies where it knew it lay.
void ForgetHolder(RTMObject& reference);

class ValueList {
 public:
  ValueList() = default;
  ValueList(ValueList&& other) noexcept : slots_(std::move(other.slots_)) { ForgetHolders(); }
  ValueList& operator=(ValueList&&) = delete;
  ~ValueList() { Clear(); }

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  RTMObject* const* begin() const { return slots_.data(); }
  RTMObject* const* end() const { return slots_.data() + slots_.size(); }

  // Unchecked.
  RTMObject* operator[](size_t index) const { return slots_[index]; }
  RTMObject* back() const { return slots_.back(); }
  // Null beyond the end, which is also where a negative index lands.
  RTMObject* At(size_t index) const { return index < slots_.size() ? slots_[index] : nullptr; }

  void Reserve(size_t count) { slots_.reserve(count); }
  void Push(ValuePtr value) { slots_.push_back(value.release()); }

  // The list must not be empty.
  ValuePtr Pop() {
    ValuePtr value(slots_.back());
    slots_.pop_back();
    Leaving(value.get());
    return value;
  }

  // Leaves the slot empty. Null beyond the end.
  ValuePtr Take(size_t index) {
    ValuePtr value(index < slots_.size() ? std::exchange(slots_[index], nullptr) : nullptr);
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
  void SwapContents(ValueList& other) {
    slots_.swap(other.slots_);
    ForgetHolders();
    other.ForgetHolders();
  }

  // Adds empty slots, or deletes values from the last down.
  void Resize(size_t count);
  void Clear() {
    if (!slots_.empty()) Resize(0);
  }

  // Releases the values, first to last, and leaves the list empty.
  void ReleaseAll(RTMValueContext& context);

 private:
  static void Leaving(RTMObject* value) {
    if (value && value->Type() == TypeCode::kReference) ForgetHolder(*value);
  }
  void ForgetHolders() {
    for (RTMObject* value : slots_) Leaving(value);
  }

  std::vector<RTMObject*> slots_;
};

}  // namespace pimora
