// The rules by which Arrays and Hashes assign one element, keeping the element that is already
// there, and so its type, width or class, wherever they can.
#pragma once

#include "script/object/object.h"

namespace pimora {

// What an empty slot gets when `source` is assigned to it: a copy of the prototype if there is
// one, to which the caller then assigns, or else a copy of the source. Null when nested too deeply.
ValuePtr MakeElementFor(RTMObject& source, RTMObject* prototype);

// Assigns `source`, which stays with its owner, to an existing element.
ZAMError AssignElementValue(RTMValueContext& context, RTMObject& element, RTMObject& source);

// Element-wise assignment overwrites the destination while it reads the source. When one lies
// inside the other this points `source` at a copy, which `snapshot` then owns.
ZAMError SnapshotIfOverlapping(const RTMObject& destination, RTMObject*& source,
                               ValuePtr& snapshot);

}  // namespace pimora
