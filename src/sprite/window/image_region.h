// The outline of an image, as a shaped window needs it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/image_buffer.h"

namespace pimora {

// Rectangles that do not overlap and together cover the solid pixels: those whose alpha or grey
// level is at least `threshold`, or that differ from the transparent index. Nothing for null.
std::optional<std::vector<Rect>> CreateRegionFromImage(const PIXImageBuffer* image,
                                                       uint32_t threshold);

}  // namespace pimora
