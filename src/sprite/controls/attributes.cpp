/*
 * Looks up child elements and turns their attributes into numbers, switches, points, sizes and
 * alignments. One shared empty element stands in for an absent child, so a caller can chain reads
 * without testing for null.
 */
#include "sprite/controls/attributes.h"

namespace pimora {

const EDescription& ChildOrEmpty(const EDescription& parent, std::u16string_view tag) {
  // Static because a reference to it is returned and must outlive the call.
  static const EDescription empty;
  const EDescription* const child = parent.GetElement(tag);
  return child != nullptr ? *child : empty;
}

uint32_t ReadUnsigned(const EDescription& element, std::u16string_view name,
                      uint32_t default_value) {
  // The default passes through int32_t and back unchanged: 0xFFFFFFFF goes in as -1 and comes out
  // as 0xFFFFFFFF.
  return static_cast<uint32_t>(element.GetAttrInteger(name, static_cast<int32_t>(default_value)));
}

std::optional<bool> ReadBoolean(const EDescription& element, std::u16string_view name) {
  const EWideString word = element.GetAttrString(name);
  if (word != u"true" && word != u"false") return std::nullopt;
  return word == u"true";
}

Point ReadPoint(const EDescription& element, Point default_value) {
  return {element.GetAttrInteger(u"x", default_value.x),
          element.GetAttrInteger(u"y", default_value.y)};
}

Size ReadSize(const EDescription& element, Size default_value) {
  return {element.GetAttrInteger(u"width", default_value.width),
          element.GetAttrInteger(u"height", default_value.height)};
}

// Matches the whole word, case included, so u"Left" gives nothing.
std::optional<TextAlignment> ParseAlignment(std::u16string_view word) {
  if (word == u"left") return TextAlignment::kLeft;
  if (word == u"top") return TextAlignment::kVertical;
  if (word == u"right") return TextAlignment::kRight;
  if (word == u"center") return TextAlignment::kCenter;
  if (word == u"accordance") return TextAlignment::kSpread;
  return std::nullopt;
}

}  // namespace pimora
