/*
 * Finds the stack values that are about to end and puts Duplicates in place of References that
 * lead to them. One path takes a single value and tests its direct referent against the values
 * from the search base up. The other goes through the pending arguments and tests the final value
 * of each. Both need the stack to hold those values still, since the copies are made from them.
 */
#include "script/vm/interpreter/locals.h"

#include <algorithm>
#include <span>

#include "script/object/runtime/nesting.h"

namespace pimora {
namespace {

// A position past the end is clamped, so position 7 on a stack of 5 values gives an empty span.
std::span<RTMObject* const> ValuesFrom(const RTMStack& stack, size_t position) {
  const ValueList& values = stack.Elements();
  return {values.begin() + std::min(position, values.size()), values.end()};
}

// Such a value needs no copy: it passes to another referrer when its owner ends.
bool IsOwnedByReference(const RTMObject& value) {
  const ReferenceLock lock;
  for (RTMReference* link = value.FirstReferrer(); link; link = link->NextReferrer()) {
    if (link->OwnedValue()) return true;
  }
  return false;
}

bool IsDoomed(const RTMObject& value, std::span<RTMObject* const> ending) {
  if (std::ranges::find(ending, &value) != ending.end()) return true;
  return !IsOwnedByReference(value) && std::ranges::any_of(ending, [&](const RTMObject* holder) {
    return holder && CanHoldValues(*holder) && Contains(*holder, value);
  });
}

}  // namespace

bool IsLocalObject(const RTMStack& stack, const RTMObject* object) {
  const auto locals = ValuesFrom(stack, stack.SearchBase());
  return object && std::ranges::find(locals, object) != locals.end();
}

// A Reference variable duplicates as another Reference, which may designate a local in turn.
ZAMError CopyIfLocal(RTMValueContext& context, ValuePtr& value) {
  // If local r designates local n, a Reference to r first becomes a copy of r, and the second pass
  // replaces that with a copy of n.
  while (const auto* reference = As<RTMReference>(value.get())) {
    if (!IsLocalObject(context.GetStack(), reference->Referent())) break;
    ValuePtr copy = reference->Referent()->Duplicate();
    if (!copy) return NestingLevel::kTooDeep;
    context.ReleaseValue(std::exchange(value, std::move(copy)));
  }
  return zamErrSuccess;
}

void CopyDoomedArguments(RTMValueContext& context, size_t first_position) {
  ValueList& arguments = context.PendingArguments();
  for (size_t index = 0; index < arguments.size(); ++index) {
    auto* reference = As<RTMReference>(arguments[index]);
    RTMObject* value = FinalValue(reference);
    if (!value || !IsDoomed(*value, ValuesFrom(context.GetStack(), first_position))) continue;

    ValuePtr copy = value->Duplicate();
    if (!copy) continue;
    // The window belongs to the Reference, so the Reference stays and comes to own the copy.
    if (const ObjectWindow window = reference->ChainWindow(); window != ObjectWindow()) {
      reference->SetOwnedTarget(std::move(copy), &context, window);
    } else {
      arguments.Set(index, std::move(copy));
    }
  }
}

}  // namespace pimora
