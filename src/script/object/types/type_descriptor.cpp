/*
 * Compares, prints, copies and takes apart script types by walking their prototypes, the values
 * that stand for them. GetNestedPrototype makes a single step inward, and the comparison of types
 * and the printing of names build on it. The descriptor's getters first strip bound references,
 * then go on to element types, and they return pointers into the prototype that the descriptor
 * still owns. The assigning methods duplicate instead, so the source keeps its own prototype.
 */
#include "script/object/types/type_descriptor.h"

#include <algorithm>

#include "base/text/wide_string.h"
#include "script/object/values/array.h"
#include "script/object/values/hash.h"
#include "script/object/values/integer.h"

namespace pimora {
namespace {

void AppendPrototypeName(std::u16string& text, const RTMObject* prototype);

// The innermost element is named first and the bounds follow, so an element T with the bounds 10
// and unbounded gives T[10][]. Without an element prototype the bounds are not printed at all.
void AppendArrayName(std::u16string& text, const RTMArray& array) {
  const RTMObject* element = array.GetInnermostPrototype();
  if (!element) {
    text += RTMArray::kTypeName;
    return;
  }
  AppendPrototypeName(text, element);
  for (const uint32_t bound : array.GetDimensions()) {
    text += u'[';
    if (bound < RTMArray::kUnbounded) text += EWideString(int64_t{bound}).view();
    text += u']';
  }
}

void AppendPrototypeName(std::u16string& text, const RTMObject* prototype) {
  if (!prototype) {
    text += u"void";
  } else if (const auto* array = As<RTMArray>(prototype)) {
    AppendArrayName(text, *array);
  } else if (IsBoundReferencePrototype(prototype)) {
    // The suffix is added after the recursion, so the outermost reference stands furthest right: a
    // reference to T[10] gives T[10]&.
    AppendPrototypeName(text, GetNestedPrototype(prototype));
    text += u'&';
  } else if (IsTypedHashPrototype(prototype)) {
    text += u"Hash<";
    AppendPrototypeName(text, GetNestedPrototype(prototype));
    text += u'>';
  } else {
    // An untyped Reference or Hash ends up here, because the branches above took only those with
    // something nested.
    text += As<RTMReference>(prototype) ? RTMReference::kTypeName : prototype->GetValueTypeName();
  }
}

// Null comes back as null, and an untyped Reference ends the loop as the result, since it has
// nothing inside to step to.
RTMObject* SkipBoundReferences(RTMObject* prototype) {
  while (IsBoundReferencePrototype(prototype)) prototype = GetNestedPrototype(prototype);
  return prototype;
}

RTMObject* ElementTypeOf(const RTMObject* container) {
  // Passes over all dimensions at once, where GetNestedPrototype would stop at the next one.
  if (const auto* array = As<RTMArray>(container)) return array->GetInnermostPrototype();
  if (const auto* hash = As<RTMHash>(container)) return hash->ElementPrototype();
  return nullptr;
}

}  // namespace

RTMObject* GetNestedPrototype(const RTMObject* prototype) {
  if (const auto* reference = As<RTMReference>(prototype)) return reference->Referent();
  if (const auto* array = As<RTMArray>(prototype)) return array->ElementPrototype();
  if (const auto* hash = As<RTMHash>(prototype)) return hash->ElementPrototype();
  return nullptr;
}

// Walks both prototypes inward in step, one level a turn. T[10] and T[] already differ at the
// first level by their bounds, T& and T by their type names.
bool IsSameType(const RTMObject* first, const RTMObject* second) {
  while (first && second) {
    if (first->GetTypeName() != second->GetTypeName()) return false;
    // References skip this test; what they refer to is compared on the next turn.
    if (!As<RTMReference>(first) && first->GetValueTypeName() != second->GetValueTypeName()) {
      return false;
    }
    const auto* first_array = As<RTMArray>(first);
    const auto* second_array = As<RTMArray>(second);
    if (first_array && second_array && first_array->Bound() != second_array->Bound()) return false;

    first = GetNestedPrototype(first);
    second = GetNestedPrototype(second);
  }
  // At least one side is null here, so this holds only if both ended at the same depth. An untyped
  // Array therefore differs from a typed one.
  return first == second;
}

// Lists of different lengths are unequal, and flags count too, as IsEqual compares them.
bool IsSameTypeList(RTMTypeList first, RTMTypeList second) {
  return std::ranges::equal(first, second, &RTMTypeDescriptor::IsEqual);
}

std::u16string FormatPrototypeName(const RTMObject* prototype) {
  std::u16string text;
  AppendPrototypeName(text, prototype);
  return text;
}

bool IsBooleanPrototype(const RTMObject* prototype) {
  const auto* integer = As<RTMInteger>(prototype);
  return integer && integer->Mask() == kBooleanMask;
}

bool IsBoundReferencePrototype(const RTMObject* prototype) {
  return As<RTMReference>(prototype) && GetNestedPrototype(prototype);
}

bool IsReferenceToReferencePrototype(const RTMObject* prototype) {
  return As<RTMReference>(prototype) && IsBoundReferencePrototype(GetNestedPrototype(prototype));
}

bool IsTypedArrayPrototype(const RTMObject* prototype) {
  return As<RTMArray>(prototype) && GetNestedPrototype(prototype);
}

bool IsTypedHashPrototype(const RTMObject* prototype) {
  return As<RTMHash>(prototype) && GetNestedPrototype(prototype);
}

void RebindPrototypeClasses(RTMObject* prototype, const RTMClassMapping& rebind) {
  if (!prototype) return;
  if (RTMClassInfo* class_info = prototype->GetClassInfo()) {
    prototype->SetClassInfo(rebind(class_info));
  }

  if (const auto* reference = As<RTMReference>(prototype)) {
    // Follows only a value that the Reference owns. A referent owned elsewhere keeps its class.
    RebindPrototypeClasses(reference->OwnedValue(), rebind);
  } else if (const auto* hash = As<RTMHash>(prototype)) {
    RebindPrototypeClasses(hash->ElementPrototype(), rebind);
    for (int32_t position = 0; position < hash->GetLength(); ++position) {
      RebindPrototypeClasses(hash->EntryAt(position)->Value(), rebind);
    }
  } else if (const auto* array = CastTo<RTMArray>(prototype)) {  // Structures too.
    RebindPrototypeClasses(array->ElementPrototype(), rebind);
    for (RTMObject* element : array->Elements()) RebindPrototypeClasses(element, rebind);
  }
}

RTMTypeDescriptor& RTMTypeDescriptor::operator=(const RTMTypeDescriptor& other) {
  Assign(other);
  return *this;
}

// No test for self-assignment is needed: the duplicate is complete before the old prototype is let
// go. The two methods below rely on the same order.
void RTMTypeDescriptor::Assign(const RTMTypeDescriptor& other) {
  flags = other.flags;
  prototype = DuplicateObject(other.prototype.get());
}

void RTMTypeDescriptor::AssignReferenceTo(const RTMTypeDescriptor& other) {
  flags = other.flags;
  prototype = RTMReference::Owning(DuplicateObject(other.prototype.get()));
}

void RTMTypeDescriptor::AssignDereferenced(const RTMTypeDescriptor& other) {
  flags = other.flags;
  prototype = DuplicateObject(other.GetTargetPrototype());
}

bool RTMTypeDescriptor::IsEqual(const RTMTypeDescriptor& other) const {
  return flags == other.flags && IsSameType(prototype.get(), other.prototype.get());
}

std::u16string RTMTypeDescriptor::FormatTypeName() const {
  std::u16string text = IsConst() ? u"const " : u"";
  AppendPrototypeName(text, prototype.get());
  return text;
}

RTMObject* RTMTypeDescriptor::GetTargetPrototype() const {
  return SkipBoundReferences(prototype.get());
}

RTMObject* RTMTypeDescriptor::GetElementPrototype() const {
  return ElementTypeOf(GetTargetPrototype());
}

// Alternates between taking off references and containers. For Hash<T[5]&>& it passes Hash<T[5]&>,
// T[5]& and T[5], and ends at T. An untyped container has no element, so it is itself the result.
RTMObject* RTMTypeDescriptor::GetInnermostPrototype() const {
  RTMObject* current = GetTargetPrototype();
  while (RTMObject* element = ElementTypeOf(current)) current = SkipBoundReferences(element);
  return current;
}

RTMClassInfo* RTMTypeDescriptor::GetClassInfo() const {
  const RTMObject* innermost = GetInnermostPrototype();
  return innermost ? innermost->GetClassInfo() : nullptr;
}

}  // namespace pimora
