#include "script/object/value_list.h"

#include "script/object/runtime/nesting.h"
#include "script/object/value_context.h"
#include "script/object/values/reference.h"

namespace pimora {

void ForgetHolder(RTMObject& reference) { static_cast<RTMReference&>(reference).ForgetHolder(); }

ValuePtr ValueList::Remove(size_t index) {
  if (index >= slots_.size()) return nullptr;
  ValuePtr value(slots_[index]);
  slots_.erase(slots_.begin() + static_cast<ptrdiff_t>(index));
  Leaving(value.get());
  return value;
}

ValueList ValueList::Extract(size_t start, size_t count) {
  ValueList extracted;
  if (start >= slots_.size()) return extracted;
  const auto first = slots_.begin() + static_cast<ptrdiff_t>(start);
  const auto last = first + static_cast<ptrdiff_t>(std::min(count, slots_.size() - start));
  extracted.slots_.assign(first, last);
  slots_.erase(first, last);
  extracted.ForgetHolders();
  return extracted;
}

RTMObject* ValueList::Set(size_t index, ValuePtr value) {
  if (index >= slots_.size()) slots_.resize(index + 1);
  RTMObject* stored = value.release();
  RTMObject* replaced = std::exchange(slots_[index], stored);
  Leaving(replaced);
  DisposeValue(ValuePtr(replaced));
  return stored;
}

void ValueList::Insert(size_t index, ValuePtr value) {
  if (index > slots_.size()) slots_.resize(index);
  slots_.insert(slots_.begin() + static_cast<ptrdiff_t>(index), value.release());
}

// A list that has been released holds only empty slots, which need no ending.
void ValueList::Resize(size_t count) {
  while (slots_.size() > count) {
    if (slots_.back()) {
      DisposeValue(Pop());
    } else {
      slots_.pop_back();
    }
  }
  slots_.resize(count);
}

void ValueList::ReleaseAll(RTMValueContext& context) {
  // The values not yet released stay in their slots, since a destructor may still look at them.
  for (size_t index = 0; index < slots_.size(); ++index) context.ReleaseValue(Take(index));
  Clear();
}

}  // namespace pimora
