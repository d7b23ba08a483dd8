/*
 * Assigns one container element to another while the element's own object stays in place. When the
 * types match, the value is copied across directly; otherwise the element's Move() converts the
 * source. A Hash comes back here through its AssignFrom() for the values inside it, which is why
 * the depth is counted. SnapshotIfOverlapping() has to run before such an assignment begins, as it
 * does in RTMHash::Move().
 */
#include "script/object/values/element_assignment.h"

#include "script/object/runtime/nesting.h"
#include "script/object/value_context.h"
#include "script/object/values/hash.h"

namespace pimora {
namespace {

// Lets the element convert the source by its own rules.
ZAMError MoveThroughReference(RTMValueContext& context, RTMObject& element, RTMObject& source) {
  // Move() may use up the value it is handed. Here that is only this temporary Reference, so the
  // source stays with its owner.
  ValuePtr reference = context.NewReference(&source);
  const ZAMError result = element.Move(context, reference);
  context.ReleaseValue(std::move(reference));
  return result;
}

}  // namespace

ValuePtr MakeElementFor(RTMObject& source, RTMObject* prototype) {
  return prototype ? DuplicateObject(prototype) : DuplicateElement(source);
}

ZAMError AssignElementValue(RTMValueContext& context, RTMObject& element, RTMObject& source) {
  const NestingLevel nesting;
  if (nesting.TooDeep()) return NestingLevel::kTooDeep;
  if (element.Type() != source.Type()) return MoveThroughReference(context, element, source);

  switch (element.Type()) {
    case TypeCode::kReference: {
      const auto& other = static_cast<RTMReference&>(source);
      // The element takes over the source's target and does not come to point at the source
      // itself.
      static_cast<RTMReference&>(element).SetTarget(other.Referent(), &context, other.Window());
      return zamErrSuccess;
    }
    case TypeCode::kArray:
      return static_cast<RTMArray&>(element).AssignFrom(context, static_cast<RTMArray&>(source));
    case TypeCode::kHash:
      return static_cast<RTMHash&>(element).AssignFrom(context, static_cast<RTMHash&>(source));
    case TypeCode::kInteger:
      static_cast<RTMInteger&>(element).SetValue(static_cast<RTMInteger&>(source).Value());
      return zamErrSuccess;
    case TypeCode::kReal:
      static_cast<RTMReal&>(element).SetValue(static_cast<RTMReal&>(source).Value());
      return zamErrSuccess;
    case TypeCode::kString:
      static_cast<RTMString&>(element).CopyFrom(static_cast<RTMString&>(source));
      return zamErrSuccess;
    default:
      return MoveThroughReference(context, element, source);
  }
}

ZAMError SnapshotIfOverlapping(const RTMObject& destination, RTMObject*& source,
                               ValuePtr& snapshot) {
  // Either direction is a danger: clearing a Hash could delete a source inside it, and filling a
  // value inside the source would change what is being read.
  if (!Contains(destination, *source) && !Contains(*source, destination)) return zamErrSuccess;
  snapshot = source->Duplicate();
  source = snapshot.get();
  return source ? zamErrSuccess : NestingLevel::kTooDeep;
}

}  // namespace pimora
