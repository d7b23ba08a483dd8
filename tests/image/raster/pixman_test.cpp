// The rasteriser beside an independent compositor.
#include <pixman.h>

#include <cmath>

#include "image/raster/draw_context.h"
#include "test_images.h"

namespace pimora::test {
namespace {

using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;

PixmanImage Wrap(const PIXImageBuffer& image) {
  // Pixman works directly on the buffer's memory and does not own it, so the image must outlive
  // the wrapper. Its stride is in bytes, which matches the pitch.
  return {pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height,
                                   reinterpret_cast<uint32_t*>(image.first_line),
                                   static_cast<int>(image.pitch)),
          pixman_image_unref};
}

// Draws with both and gives the largest difference in the `compared` bits inside `area`.
int Difference(const ESpriteDrawParam& param, pixman_op_t operation, pixman_image_t* source,
               const Rect& area, Pixel compared = ~0U) {
  // Both sides start from the same background, so a mismatch comes from the drawing itself.
  const ImageRef ours = Noise(kImageRgba, {96, 96}, 32, 7);
  const ImageRef theirs = CopyImageBuffer(*ours);
  OXN_DRAW_CONTEXT context;
  EXPECT_OK(context.SetTarget(ours.get()));
  EXPECT_TRUE(context.DrawImage(param));
  // Pixman composes over the whole 96 by 96 target. Where a transformed source does not reach, a
  // plain source operation clears pixels that our draw leaves alone, so `area` must lie wholly
  // inside the drawn image.
  pixman_image_composite32(operation, source, nullptr, Wrap(*theirs).get(), 0, 0, 0, 0, 0, 0, 96,
                           96);

  int worst = 0;
  for (int32_t y = area.top; y <= area.bottom; ++y) {
    for (int32_t x = area.left; x <= area.right; ++x) {
      worst = std::max(worst, ChannelDistance(GetImagePixel(*ours, x, y) & compared,
                                              GetImagePixel(*theirs, x, y) & compared));
    }
  }
  return worst;
}

TEST(BesidePixman, OverAndAdd) {
  const ImageRef source = Noise(kImageRgba, {96, 96}, 32, 1);
  EXPECT_LE(Difference({.flags = kDrawBlend, .image = source.get()}, PIXMAN_OP_OVER,
                       Wrap(*source).get(), source->Bounds()),
            1);
  // Addition has no rounding, so colours must match exactly; the mask leaves alpha out of the
  // comparison.
  EXPECT_EQ(Difference({.flags = kModeAdd, .image = source.get()}, PIXMAN_OP_ADD,
                       Wrap(*source).get(), source->Bounds(), kColorMask),
            0);
}

TEST(BesidePixman, ScaledAndRotated) {
  const ImageRef source = Noise(kImageRgba, {64, 64}, 32, 1);
  for (const float degrees : {0.0F, 30.0F, 200.0F}) {
    const Point pivot = {32, 32};
    Point corner = {48, 48};
    // Moves `corner` from the place of the pivot to that of the source's own corner, and both the
    // forward map and the draw below need that moved value.
    const AffineAxes axes = ComputeAffineAxes(corner, &pivot, 1.7F, 1.2F, degrees, 90);

    // Pixman samples at pixel centres, so half a pixel goes in on either side of the map.
    pixman_f_transform forward = {{{axes.m0, axes.m2, corner.x + 0.5 - (axes.m0 + axes.m2) / 2},
                                   {axes.m1, axes.m3, corner.y + 0.5 - (axes.m1 + axes.m3) / 2},
                                   {0, 0, 1}}};
    pixman_f_transform inverse;
    pixman_transform fixed;
    // Pixman's transform leads from target to source, so the forward map has to be inverted before
    // it is turned into fixed point.
    ASSERT_TRUE(pixman_f_transform_invert(&inverse, &forward));
    ASSERT_TRUE(pixman_transform_from_pixman_f_transform(&fixed, &inverse));
    const PixmanImage wrapped = Wrap(*source);
    pixman_image_set_transform(wrapped.get(), &fixed);
    pixman_image_set_filter(wrapped.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);

    // Its weights have 7 bits, which on pure noise is worth 2 levels for each axis.
    EXPECT_LE(Difference({.flags = kDrawSmooth,
                          .x = corner.x,
                          .y = corner.y,
                          .image = source.get(),
                          .matrix = &axes},
                         PIXMAN_OP_SRC, wrapped.get(), {24, 24, 72, 72}),
              5)
        << degrees;
  }
}

}  // namespace
}  // namespace pimora::test
