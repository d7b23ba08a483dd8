/*
 * Gives scripts their functions on an Array, listed by name and argument count in the table that
 * Methods() returns. The first script argument lies at index 1 of a call's arguments, not 0. Push
 * and Insert share InsertArgument, which checks the bound, keeps an Array from holding itself and
 * turns the argument into an element. Whatever can run script code, such as a comparison or a
 * release, may end the Array, so it is watched or left alone afterwards.
 */
#include <algorithm>

#include "script/object/messages.h"
#include "script/object/method_table.h"
#include "script/object/runtime/nesting.h"
#include "script/object/values/array.h"

namespace pimora {
namespace {

constexpr ZAMError kBoundExceeded = u"配列境界サイズを超えています。";

// The element that Push and Insert make of an argument. An Array of References designates a
// variable where any other Array copies it; a temporary is taken over by both.
ValuePtr TakeArgumentAsElement(const RTMArray& self, MethodCall& call, size_t index) {
  auto* variable = As<RTMReference>(call.Arguments()[index]);
  if (!As<RTMReference>(self.ElementPrototype())) {
    // Take empties the argument slot, so that the value has one owner and the call does not end it
    // again.
    return variable ? variable->Duplicate() : call.Arguments().Take(index);
  }
  if (variable) return call.Context().NewReference(variable->Referent(), variable->Window());
  // Elements of such an Array are References, so a temporary is wrapped in one that owns it.
  return RTMReference::Owning(call.Arguments().Take(index));
}

// The argument must not be null; Push and Insert check that first.
ZAMError InsertArgument(RTMArray& self, MethodCall& call, size_t argument, size_t position) {
  // Both the position and the new last index must fit: with a bound of 4 and 4 elements, position
  // 0 would pass alone, though a fifth element has no room.
  if (!self.Admits(position) || !self.Admits(self.Elements().size())) return kBoundExceeded;
  // A temporary that holds this Array cannot be stored in it: it ends, and this Array with it.
  RTMObject* value = call.Arguments()[argument];
  if (value == &self ||
      (CanHoldValues(*value) && !As<RTMReference>(value) && Contains(*value, self))) {
    // `self` may be gone after this, so callers go on with only `call` and what they read before.
    call.Context().ReleaseValue(call.Arguments().Take(argument));
    return zamErrSuccess;
  }
  ValuePtr element = TakeArgumentAsElement(self, call, argument);
  if (!element) return NestingLevel::kTooDeep;
  self.Elements().Insert(position, std::move(element));
  return zamErrSuccess;
}

ZAMError ScriptGetLength(RTMArray& self, MethodCall& call) { return call.Return(self.GetLength()); }

ZAMError ScriptIsEmpty(RTMArray& self, MethodCall& call, uint32_t index) {
  // A slot beyond the end counts as empty, and no element is made from the prototype as GetElement
  // would do.
  return call.Return(self.Elements().At(index) == nullptr);
}

ZAMError ScriptFind(RTMArray& self, MethodCall& call) {
  int32_t start = 0;
  RETURN_IF_ERROR(call.Read(2, start));

  // A comparison may be a script's overload, so nothing is held across one.
  const LifeWatch watch(self);
  for (int32_t index = std::max(start, 0); watch.Alive() && index < self.GetLength(); ++index) {
    // Looked up again on each pass, since the last comparison may have changed the arguments. A
    // comparison that fails counts as no match.
    RTMObject* wanted = call.Value(1);
    if (!wanted) break;
    RTMObject* element = self.Elements()[static_cast<size_t>(index)];
    int32_t truth = kScriptFalse;
    if (element &&
        element->Compare(call.Context(), truth, Comparison::kEqual, *wanted).Succeeded() &&
        truth != kScriptFalse) {
      return call.Return(index);
    }
  }
  return call.Return(-1);
}

ZAMError ScriptSwap(RTMArray& self, MethodCall& call, uint32_t first, uint32_t second) {
  // The list's own Swap is unchecked, so both indexes must lie below the present size, not just
  // the bound.
  if (std::max(first, second) >= self.Elements().size()) return kIndexBeyondBound;
  self.Elements().Swap(first, second);
  return call.Return();
}

ZAMError ScriptPush(RTMArray& self, MethodCall& call) {
  if (!call.Arguments()[1]) return u"第1引数が指定されていません。";
  // Read before the insertion, so the result is the new element's index: 3 for a push onto three
  // elements.
  const size_t position = self.Elements().size();
  RETURN_IF_ERROR(InsertArgument(self, call, 1, position));
  return call.Return(position);
}

ZAMError ScriptPop(RTMArray& self, MethodCall& call) {
  // The list's Pop needs at least one slot, so an empty Array returns null instead.
  return call.Return(self.Elements().empty() ? nullptr : self.Elements().Pop());
}

ZAMError ScriptInsert(RTMArray& self, MethodCall& call, int32_t index) {
  if (!call.Arguments()[2]) return u"第2引数が指定されていません。";
  RETURN_IF_ERROR(InsertArgument(self, call, 2, static_cast<size_t>(std::max(index, 0))));
  return call.Return();
}

ZAMError ScriptRemove(RTMArray& self, MethodCall& call, int32_t start,
                      std::optional<int32_t> count) {
  // Without a count, everything from the start on goes: start 3 of five elements removes the last
  // two.
  self.ReleaseRange(call.Context(), start, count.value_or(RTMArray::kToEnd));
  return call.Return();
}

// Gives the value itself rather than a Reference that merely owns it.
ZAMError ScriptDetach(RTMArray& self, MethodCall& call, uint32_t index) {
  ValuePtr element = self.Elements().Remove(index);
  // Peels off nested owning References one by one. Each owned value is taken out before its
  // Reference is released and so outlives it. A Reference that owns nothing is returned as it is.
  while (auto* reference = As<RTMReference>(element.get())) {
    if (!reference->OwnedValue()) break;
    ValuePtr owned = reference->Unbind();
    call.Context().ReleaseValue(std::exchange(element, std::move(owned)));
  }
  return call.Return(std::move(element));
}

// Unlike Push and Insert, this stops one short of the bound.
ZAMError ScriptMerge(RTMArray& self, MethodCall& call) {
  const auto* other = As<RTMArray>(call.Value(1));
  if (!other) return kArgumentMissing;
  // The combined size is tested as if it were an index: with a bound of 10, 4 + 5 passes and 5 + 5
  // is refused.
  if (!self.Admits(self.Elements().size() + other->Elements().size())) return kBoundExceeded;
  if (!self.AppendDuplicates(*other)) return NestingLevel::kTooDeep;
  return call.Return();
}

}  // namespace

const MethodTable& RTMArray::Methods() {
  // Built once, on the first call. The counts include slot 0, so Push with one argument has 2, and
  // Find with its optional start has 2 to 3.
  static const MethodTable table(
      {
          Query<&ScriptGetLength>(u"GetLength", 1),
          Method<&ScriptIsEmpty>(u"IsEmpty", 2),
          Method<&ScriptFind>(u"Find", 2, 3),
          Method<&ScriptSwap>(u"Swap", 3),
          Method<&ScriptPush>(u"Push", 2),
          Method<&ScriptPop>(u"Pop", 1),
          Method<&ScriptInsert>(u"Insert", 3),
          Method<&ScriptRemove>(u"Remove", 1, 3),
          Method<&ScriptDetach>(u"Detach", 2),
          Method<&ScriptMerge>(u"Merge", 2),
      },
      {.unknown_name = kUnknownContainerFunction, .bad_index = kBadContainerFunctionIndex});
  return table;
}

}  // namespace pimora
