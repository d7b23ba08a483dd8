// The pieces that DumpObject builds its text from. Dumps are CP932 with CR LF line ends.
#pragma once

#include <cstddef>
#include <string_view>

#include "script/object/object.h"

namespace pimora {

void DumpText(EStreamBuffer& out, std::u16string_view text);

// The line that opens a container.
void DumpElementCount(EStreamBuffer& out, size_t count);

// The indentation of an element, and "[index]".
void DumpElementLabel(EStreamBuffer& out, int level, size_t index);

// "Type : " and the element's own dump one level deeper, or "<nothing>" for null.
ZAMError DumpElement(EStreamBuffer& out, RTMObject* element, int level, RTMValueContext& context);

// A whole line of a variable table. The name may be empty.
void DumpVariable(EStreamBuffer& out, int level, size_t index, std::u16string_view name,
                  RTMObject* value, RTMValueContext& context);

}  // namespace pimora
