#include "script/object/value_list.h"

#include <limits>
#include <stdexcept>

#include "script/object/runtime/nesting.h"
#include "script/object/value_context.h"
#include "script/object/values/reference.h"

namespace pimora {

void ForgetHolder(RTMObject& reference) { static_cast<RTMReference&>(reference).ForgetHolder(); }

ValuePtr ValueList::Remove(size_t index) {
  if (index >= size_) return nullptr;
  ValuePtr value(slots_[index]);
  std::copy(slots_ + index + 1, slots_ + size_, slots_ + index);
  --size_;
  Leaving(value.get());
  return value;
}

ValueList ValueList::Extract(size_t start, size_t count) {
  ValueList extracted;
  if (start >= size_) return extracted;
  count = std::min(count, size_ - start);
  extracted.Reserve(count);
  std::copy_n(slots_ + start, count, extracted.slots_);
  extracted.size_ = static_cast<uint32_t>(count);
  std::copy(slots_ + start + count, slots_ + size_, slots_ + start);
  size_ -= static_cast<uint32_t>(count);
  extracted.ForgetHolders();
  return extracted;
}

RTMObject* ValueList::Set(size_t index, ValuePtr value) {
  if (index >= size_) Resize(index + 1);
  RTMObject* stored = value.release();
  RTMObject* replaced = std::exchange(slots_[index], stored);
  Leaving(replaced);
  DisposeValue(ValuePtr(replaced));
  return stored;
}

void ValueList::Insert(size_t index, ValuePtr value) {
  if (index > size_) Resize(index);
  RTMObject* inserted = value.release();  // As Push() does.
  if (size_ == capacity_) Grow(size_ + 1);
  std::copy_backward(slots_ + index, slots_ + size_, slots_ + size_ + 1);
  slots_[index] = inserted;
  ++size_;
}

void ValueList::SwapContents(ValueList& other) {
  ValueList held;
  held.TakeSlotsOf(other);
  other.TakeSlotsOf(*this);
  TakeSlotsOf(held);
}

// A list that has been released holds only empty slots, which need no ending.
void ValueList::Resize(size_t count) {
  while (size_ > count) {
    if (slots_[size_ - 1]) {
      DisposeValue(Pop());
    } else {
      --size_;
    }
  }
  if (count > size_) {
    // Growing by doubling keeps a list filled one index past its end at a time linear.
    if (count > capacity_) Grow(count);
    std::fill(slots_ + size_, slots_ + count, nullptr);
    size_ = static_cast<uint32_t>(count);
  }
}

void ValueList::Reallocate(size_t capacity) {
  if (capacity > std::numeric_limits<uint32_t>::max()) throw std::length_error("ValueList");
  auto** slots = static_cast<RTMObject**>(::operator new(capacity * sizeof(RTMObject*)));
  std::copy_n(slots_, size_, slots);
  FreeSlots();
  slots_ = slots;
  capacity_ = static_cast<uint32_t>(capacity);
}

void ValueList::FreeSlots() {
  if (!IsInline()) ::operator delete(slots_);
  slots_ = inline_slots_;
  capacity_ = kInlineSlots;
}

void ValueList::TakeSlotsOf(ValueList& other) noexcept {
  if (other.IsInline()) {
    std::copy_n(other.inline_slots_, other.size_, inline_slots_);
  } else {
    slots_ = other.slots_;
    capacity_ = other.capacity_;
    other.slots_ = other.inline_slots_;
    other.capacity_ = kInlineSlots;
  }
  size_ = std::exchange(other.size_, 0);
  ForgetHolders();
}

void ValueList::ReleaseAll(RTMValueContext& context) {
  // The values not yet released stay in their slots, since a destructor may still look at them.
  for (size_t index = 0; index < size_; ++index) context.ReleaseValue(Take(index));
  // The slots are empty now, unless a destructor stored into this list.
  while (size_ != 0 && !slots_[size_ - 1]) --size_;
  Clear();
}

}  // namespace pimora
