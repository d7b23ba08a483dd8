// Which pixels of a sprite's image stop the pointer.
#pragma once

#include "image/image_buffer.h"

namespace pimora {

// At least half opaque, or not the key colour. `point` must lie in the image.
inline bool IsSolidPixel(const PIXImageBuffer& image, Point point) {
  constexpr int kLeastHitAlpha = 0x80;
  const uint32_t value = GetImagePixel(image, point.x, point.y);
  if (image.HasAlpha()) return AlphaOf(value) >= kLeastHitAlpha;
  return !image.HasTransparentIndex() || value != image.transparent_index;
}

}  // namespace pimora
