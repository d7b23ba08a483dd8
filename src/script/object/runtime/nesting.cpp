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

bool Contains(const RTMObject& container, const RTMObject& value) {
  std::vector<const RTMObject*> unvisited;
  bool found = false;
  // A value has one owner, so the only way to meet one twice is a cycle through the container.
  const auto meet = [&](const RTMObject* inner) {
    found = found || inner == &value;
    if (inner && inner != &container && CanHoldValues(*inner)) unvisited.push_back(inner);
  };

  unvisited.push_back(&container);
  while (!found && !unvisited.empty()) {
    const RTMObject* next = unvisited.back();
    unvisited.pop_back();
    if (const auto* reference = As<RTMReference>(next)) {
      meet(reference->OwnedValue());
    } else if (const auto* hash = As<RTMHash>(next)) {
      hash->ForEachValue([&](const RTMObject& inner) { meet(&inner); });
    } else if (const auto* array = CastTo<RTMArray>(next)) {
      for (const RTMObject* inner : array->Elements()) meet(inner);
    }
  }
  return found;
}

}  // namespace pimora
