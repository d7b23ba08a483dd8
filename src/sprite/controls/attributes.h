// Reading the elements of skins and commands, where any of them may be missing.
#pragma once

#include <optional>
#include <string_view>

#include "base/xml/description.h"
#include "image/geometry.h"
#include "sprite/controls/text_style.h"

namespace pimora {

// The first child with that tag, or else an element in which every attribute has its default.
const EDescription& ChildOrEmpty(const EDescription& parent, std::u16string_view tag);

// A colour or a transparency.
uint32_t ReadUnsigned(const EDescription& element, std::u16string_view name,
                      uint32_t default_value = 0);
// Nothing unless it is exactly "true" or "false".
std::optional<bool> ReadBoolean(const EDescription& element, std::u16string_view name);
// From `x` and `y`.
Point ReadPoint(const EDescription& element, Point default_value = {});
// From `width` and `height`.
Size ReadSize(const EDescription& element, Size default_value);

std::optional<TextAlignment> ParseAlignment(std::u16string_view word);

}  // namespace pimora
