/*
 * Makes the picture of a message character and works out how it looks at a given moment.
 * RenderCharacter stamps the shadow, then the text, adds the border, and ends with RestAt, which
 * needs the image's size. RestAt notes the resting place in base_position_, and Appear computes
 * the look afresh from that, the elapsed time and the scroll, so nothing builds up between calls.
 */
#include "host/graphics/message/message_character.h"

#include <algorithm>
#include <cstdlib>

#include "base/math/rounding.h"
#include "host/graphics/message/message_style.h"
#include "image/raster/draw_context.h"

namespace pimora {
namespace {

// The border spreads by 1 pixel, and AddBorder leaves the outermost pixels alone, so it takes 2 to
// show the whole outline.
constexpr int32_t kBorderMargin = 2;

Pixel BorderUnder(Pixel pixel, Pixel color, int coverage) {
  if ((color & kColorMask) == 0) return (pixel & kColorMask) | PackBgra(0, 0, 0, coverage);

  const auto covered = [coverage](int channel) { return channel * coverage / 256; };
  const Pixel border = PackBgra(covered(BlueOf(color)), covered(GreenOf(color)),
                                covered(RedOf(color)), covered(255));
  if (AlphaOf(pixel) == 0) return border;

  const int through = 256 - AlphaOf(pixel);
  const auto over = [&](int (*channel)(Pixel)) {
    return SaturateChannel(channel(pixel) + channel(border) * through / 256);
  };
  return PackBgra(over(BlueOf), over(GreenOf), over(RedOf),
                  255 - (255 - AlphaOf(border)) * through / 256);
}

// Spreads the image's outline by one pixel, and fills what it gains with `color`.
void AddBorder(const PIXImageBuffer& image, Pixel color) {
  // The loop writes into the image it examines; without the copy a new border pixel would count as
  // outline for the next, and the border would run on.
  const ImageRef before = CopyImageBuffer(image);
  if (!before) return;
  const auto alpha_at = [&](int32_t x, int32_t y) {
    return AlphaOf(LoadPixel32(before->Address(x, y)));
  };
  for (int32_t y = 1; y < image.height - 1; ++y) {
    for (int32_t x = 1; x < image.width - 1; ++x) {
      if (alpha_at(x, y) == 255) continue;
      const int coverage = std::max({alpha_at(x, y), alpha_at(x - 1, y), alpha_at(x + 1, y),
                                     alpha_at(x, y - 1), alpha_at(x, y + 1)});
      uint8_t* const pixel = image.Address(x, y);
      StorePixel32(pixel, BorderUnder(LoadPixel32(pixel), color, coverage));
    }
  }
}

}  // namespace

void EMsgImageSprite::RestAt(Point corner) {
  SpriteParam param = GetParameter();
  param.ptRevCenter = {GetWidth() / 2, GetHeight() / 2};
  // The position is that of the image's middle, round which it turns and grows. A 21 by 30 image
  // with its corner at (100, 50) gets (110, 65).
  param.ptDstPos = base_position_ = corner + param.ptRevCenter;
  SetParameter(param);
}

void EMsgImageSprite::Appear(int64_t elapsed, const MessageEffect& effect, int32_t scroll) {
  SpriteParam param = GetParameter();
  param.ptDstPos = base_position_ - Point{0, scroll};
  param.rHorzUnit = param.rVertUnit = 1;
  param.rRevAngle = 0;
  param.nTransparency = 0;
  // Also keeps a fade_duration of 0 or less out of the division, given that elapsed is not
  // negative.
  if (elapsed < fade_duration) {
    const double remaining = 1 - static_cast<double>(elapsed) / fade_duration;
    // Squared, so the movement slows towards the end. At 50 of 200 ms strength is 0.75 * 0.75 =
    // 0.5625, and a dx of 16 leaves 9 pixels to go; the transparency falls evenly instead.
    const double strength = remaining * remaining;
    param.ptDstPos = param.ptDstPos + Point{RoundDoubleToInt(strength * effect.dx),
                                            RoundDoubleToInt(strength * effect.dy)};
    param.rHorzUnit = static_cast<float>(1 + (effect.sx - 1) * strength);
    param.rVertUnit = static_cast<float>(1 + (effect.sy - 1) * strength);
    param.rRevAngle = static_cast<float>(strength * effect.angle);
    param.nTransparency = kInvisible - static_cast<uint32_t>(elapsed * kInvisible / fade_duration);
  }
  if (param != GetParameter()) SetParameter(param);
}

std::unique_ptr<EMsgImageSprite> RenderCharacter(const EImageSprite& glyph,
                                                 const MessageStyle& style, bool bordering) {
  const TextStyleParam& look = style.Param();
  const bool style_has_border = (look.flags & kTextHasBorder) != 0;
  const int32_t border = bordering || style_has_border ? kBorderMargin : 0;
  const int32_t overstrike = style.IsFakeBold() ? 1 : 0;
  const Point shadow = look.shadow_offset;
  // A shadow to the left or above pushes the glyph inwards: border 2 and shadow (-3, 1) give
  // margin (5, 2), and a glyph 20 wide gets an image of 20 + 3 + 4 = 27.
  const Point margin = Point{border, border} - Point{std::min(shadow.x, 0), std::min(shadow.y, 0)};
  const auto extent = [&](int64_t length, int64_t offset) {
    return SaturateCoordinate(length + std::abs(offset) + overstrike + int64_t{2} * border);
  };

  auto character = std::make_unique<EMsgImageSprite>();
  const PIXImageBuffer* const image = character->CreateImage(
      kImageRgba, extent(glyph.GetWidth(), shadow.x), extent(glyph.GetHeight(), shadow.y), 32);
  OXN_DRAW_CONTEXT context;
  if (image == nullptr || context.SetTarget(image).Failed()) return nullptr;

  const auto stamp = [&](Point corner, Pixel color, uint32_t transparency) {
    for (int32_t shift = 0; shift <= overstrike; ++shift) {
      context.DrawImage({.flags = kDrawBlend | kDrawCoverage,
                         .x = corner.x + shift,
                         .y = corner.y,
                         .image = glyph.GetImage(),
                         .dim_color = color,
                         .light_color = color,
                         .transparency = transparency});
    }
  };
  stamp(margin + shadow, look.shadow_color, look.shadow_transparency);
  stamp(margin, look.text_color, look.text_transparency);
  if (border != 0) AddBorder(*image, style_has_border ? look.border_color : look.shadow_color);

  // Takes the margin off again, so the glyph itself lands where the layout put it.
  character->RestAt(glyph.GetPosition() - margin);
  return character;
}

}  // namespace pimora
