#include "sprite/window/image_region.h"

#include <map>
#include <utility>

namespace pimora {
namespace {

bool IsSolid(const PIXImageBuffer& image, int32_t x, int32_t y, uint32_t threshold) {
  const uint32_t value = GetImagePixel(image, x, y);
  if (image.HasAlpha() && image.bits_per_pixel == 32) {
    return static_cast<uint32_t>(AlphaOf(value)) >= threshold;
  }
  if (image.format == kImageGrey && image.bits_per_pixel == 8) return value >= threshold;
  return image.bits_per_pixel >= 8 && value != image.transparent_index;
}

}  // namespace

std::optional<std::vector<Rect>> CreateRegionFromImage(const PIXImageBuffer* image,
                                                       uint32_t threshold) {
  if (image == nullptr) return std::nullopt;
  if (!image->HasAlpha() && !image->HasTransparentIndex() && image->format != kImageGrey) {
    return std::vector{image->Bounds()};
  }

  std::vector<Rect> region;
  // For each pair of edges, the latest rectangle that has them.
  std::map<std::pair<int32_t, int32_t>, size_t> latest;
  for (int32_t y = 0; y < image->height; ++y) {
    for (int32_t x = 0; x < image->width; ++x) {
      const int32_t left = x;
      while (x < image->width && IsSolid(*image, x, y, threshold)) ++x;
      if (x == left) continue;

      const auto above = latest.find({left, x});
      if (above != latest.end() && region[above->second].bottom == y - 1) {
        region[above->second].bottom = y;
      } else {
        latest[{left, x}] = region.size();
        region.push_back({left, y, x - 1, y});
      }
    }
  }
  return region;
}

}  // namespace pimora
