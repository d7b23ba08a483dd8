// Shared by the sprite tests: plain sprites, and ways to look at what they draw.
#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "sprite/core/sprite_server.h"
#include "support/printers.h"

namespace pimora {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Rect.
inline void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

namespace test {

// Makes `sprite` a visible block of one colour.
inline void Paint(EImageSprite& sprite, const Box& box, Pixel color, uint32_t format = kImageRgb) {
  // On failure the assertion leaves only this function, so the sprite stays unplaced and the
  // caller goes on.
  ASSERT_OK(FillImageBuffer(*sprite.CreateImage(format, box.width, box.height, 32), color));
  sprite.SetPosition({box.x, box.y});
  sprite.SetVisible(true);
}

// The parent takes ownership; the returned pointer is for use while the parent keeps the sprite.
template <class Sprite = EImageSprite>
Sprite* AddBlock(ESpriteServer& parent, int32_t priority, const Box& box, Pixel color,
                 uint32_t format = kImageRgb) {
  auto sprite = std::make_unique<Sprite>();
  Paint(*sprite, box, color, format);
  return parent.AdoptSprite(priority, std::move(sprite));
}

// Changes a copy of the parameters and sets it in one go, so whatever `change` leaves alone keeps
// its value.
template <class Change>
void Adjust(EImageSprite& sprite, Change change) {
  SpriteParam param = sprite.GetParameter();
  change(param);
  sprite.SetParameter(param);
}

inline Pixel ColorAt(const PIXImage& holder, int32_t x, int32_t y) {
  return GetImagePixel(*holder.GetImage(), x, y) & kColorMask;
}

// Row by row from the top: the pixel at (x, y) is element y * width + x.
inline std::vector<Pixel> ColorsOf(const PIXImage& holder) {
  std::vector<Pixel> colors;
  for (int32_t y = 0; y < holder.GetHeight(); ++y) {
    for (int32_t x = 0; x < holder.GetWidth(); ++x) colors.push_back(ColorAt(holder, x, y));
  }
  return colors;
}

}  // namespace test
}  // namespace pimora
