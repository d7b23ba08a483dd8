#include "script/object/runtime/nesting.h"

#include <deque>
#include <vector>

#include "script/object/values/array.h"
#include "script/object/values/hash.h"
#include "script/object/values/reference.h"

namespace pimora {
namespace {

// Down to here, values end in plain depth-first order. A level may include a script destructor's
// run of the interpreter, so this is far below NestingLevel::kLimit.
constexpr int kMaxDisposalDepth = 128;

struct Disposal {
  ValuePtr value;
  RTMValueContext* context;
};

thread_local int disposal_depth = 0;
// Set while a disposal at the deepest level runs; it takes over those below it.
thread_local std::deque<Disposal>* postponed_disposals = nullptr;

void End(Disposal disposal) {
  if (disposal.context) {
    disposal.value->ReleaseContents(*disposal.context);
    disposal.value->DetachReferrers(*disposal.context);
  }
  disposal.value.reset();
}

void EndWithoutRecursion(Disposal first) {
  std::deque<Disposal> queue;
  queue.push_back(std::move(first));
  postponed_disposals = &queue;
  while (!queue.empty()) {
    Disposal next = std::move(queue.front());
    queue.pop_front();
    End(std::move(next));
  }
  postponed_disposals = nullptr;
}

}  // namespace

void DisposeValue(ValuePtr value, RTMValueContext* context) {
  if (!value || !CanHoldValues(*value)) return;

  Disposal disposal{std::move(value), context};
  if (postponed_disposals) {
    postponed_disposals->push_back(std::move(disposal));
  } else if (disposal_depth < kMaxDisposalDepth) {
    ++disposal_depth;
    End(std::move(disposal));
    --disposal_depth;
  } else {
    EndWithoutRecursion(std::move(disposal));
  }
}

namespace {

// The values that hold others are told apart by their code first: only an object of code kObject
// needs the cast by class name, which finds a structure.
const RTMArray* ElementsHolder(const RTMObject& value) {
  if (value.Type() == TypeCode::kArray) return As<RTMArray>(&value);
  return value.Type() == TypeCode::kObject ? CastTo<RTMArray>(&value) : nullptr;
}

}  // namespace

bool Contains(const RTMObject& container, const RTMObject& value) {
  // Kept from one search to the next, since one runs at every hand-over of ownership. No search
  // runs script code, so none begins inside another.
  thread_local std::vector<const RTMObject*> unvisited;
  unvisited.clear();
  // A value has one owner, so the only way to meet one twice is a cycle through the container.
  const auto meet = [&](const RTMObject* inner) __attribute__((always_inline)) {
    if (inner && inner != &container && CanHoldValues(*inner)) unvisited.push_back(inner);
    return inner == &value;
  };

  unvisited.push_back(&container);
  while (!unvisited.empty()) {
    const RTMObject* next = unvisited.back();
    unvisited.pop_back();
    if (const auto* reference = As<RTMReference>(next)) {
      if (meet(reference->OwnedValue())) return true;
    } else if (const auto* hash = As<RTMHash>(next)) {
      bool found = false;
      hash->ForEachValue([&](const RTMObject& inner) { found = meet(&inner) || found; });
      if (found) return true;
    } else if (const RTMArray* array = ElementsHolder(*next)) {
      for (const RTMObject* inner : array->Elements()) {
        if (meet(inner)) return true;
      }
    }
  }
  return false;
}

}  // namespace pimora
