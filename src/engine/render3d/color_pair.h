// Every colour in the 3D renderer is a pair: what lies underneath is multiplied by the first and
// the second is added. Underneath is the texel where there is a texture and the target where there
// is none, so an untextured surface with a multiplier of 0 is opaque.
#pragma once

#include "image/pixel.h"

namespace pimora {

struct E3DColorPair {
  Pixel multiplier = 0;  // 0x00RRGGBB; 255 is just short of one.
  Pixel adder = 0;

  friend constexpr bool operator==(E3DColorPair, E3DColorPair) = default;
};

// Leaves what is underneath as it is.
constexpr E3DColorPair kNeutralColors = {kColorMask, 0};

}  // namespace pimora
