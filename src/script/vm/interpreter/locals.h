// Returns, tail calls and throws release frames while values taken from them are still under way.
// A Reference into those frames would arrive empty, so what it designates is copied first.
#pragma once

#include <cstddef>

#include "script/object/value_context.h"

namespace pimora {

// Whether the object is one of the running function's own stack values.
bool IsLocalObject(const RTMStack& stack, const RTMObject* object);

// Replaces a Reference to such an object by the object's Duplicate.
ZAMError CopyIfLocal(RTMValueContext& context, ValuePtr& value);

// Replaces each pending argument whose final value would end with the stack's values from
// `first_position` up, be it one of them or an element of one.
void CopyDoomedArguments(RTMValueContext& context, size_t first_position);

// The same for the values that end when an exception is sent to `handler`.
inline void CopyThrownLocals(RTMValueContext& context, const RTMNamespaceFrame& handler) {
  CopyDoomedArguments(context, size_t{handler.base} + handler.named_count);
}

}  // namespace pimora
