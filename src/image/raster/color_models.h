// One pixel to and from the other colour models. The alpha byte is carried over, and greys stay
// grey in every direction.
#pragma once

#include "image/pixel.h"

namespace pimora {

// Y = 7/24 R + 7/12 G + 1/8 B, Cb = (B - Y) * 4/7 + 128, Cr = (R - Y) * 2/3 + 128.
Pixel RgbToLumaChroma(Pixel pixel);
Pixel LumaChromaToRgb(Pixel pixel);

// The hue goes once round the circle in 256 steps: red is 0, green 85 and blue 170.
Pixel RgbToHls(Pixel pixel);
Pixel HlsToRgb(Pixel pixel);

}  // namespace pimora
