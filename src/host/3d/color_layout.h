// A colour pair as scripts see it.
#pragma once

#include <optional>

#include "engine/render3d/color_pair.h"
#include "host/graphics/script_structures.h"

namespace pimora {

template <>
struct ScriptLayout<E3DColorPair> {
  static constexpr std::u16string_view kName = u"E3DColor";
  static void Members(auto& colors, auto visit) {
    visit(u"rgbMul", colors.multiplier);
    visit(u"rgbAdd", colors.adder);
  }
};

// Nothing unless the argument is such a structure. `defaults` stand in for missing members.
inline std::optional<E3DColorPair> ColorArgument(const MethodCall& call, size_t index,
                                                 E3DColorPair defaults = kNeutralColors) {
  const RTMStructure* const structure = NamedStructureArgument<E3DColorPair>(call, index);
  if (!structure) return std::nullopt;
  return ReadStructure(structure, defaults);
}

}  // namespace pimora
