// Full-screen drawing on one thread, beside pixman.
#include <pixman.h>

#include <cmath>
#include <memory>

#include "compare.h"
#include "image/raster/draw_context.h"
#include "image/raster/image_filters.h"

namespace pimora::bench {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

using PixmanImage = std::shared_ptr<pixman_image_t>;

// Calls value_at for each pixel and stores the result as it is, so the caller must return a value
// that is already packed for the format.
template <typename ValueAt>
ImageRef Screen(uint32_t format, int32_t bits, ValueAt value_at) {
  ImageRef image = CreateImageBuffer(format, kWidth, kHeight, bits);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) SetImagePixel(*image, x, y, value_at(x, y));
  }
  return image;
}

// The sum wraps at 256, which gives diagonal bands: x = 200 and y = 100 make 300, stored as 44.
uint32_t Ramp(int32_t x, int32_t y) { return static_cast<uint32_t>(x + y) & 0xFF; }

// Lines of strokes with soft edges, and gaps between them.
uint32_t Text(int32_t x, int32_t y) {
  constexpr uint8_t kStroke[] = {0, 0, 0, 60, 255, 255, 140, 0, 0, 30, 220, 90, 0};
  // Rows 0 to 23 of each 32 carry strokes and the other eight are empty. y / 3 moves the pattern
  // by one entry every three rows, so the strokes slant: x = 4 at y = 0 and x = 3 at y = 3 both
  // read entry 4, which is 255.
  return y % 32 < 24 ? kStroke[static_cast<size_t>(x + y / 3) % std::size(kStroke)] : 0;
}

// The wrapper shares the image's pixels and copies nothing, so what pixman draws lands in the
// image itself. The deleter holds a reference to the image, which keeps those pixels alive as long
// as the wrapper.
PixmanImage Wrap(const ImageRef& image) {
  const pixman_format_code_t format = image->bits_per_pixel == 8 ? PIXMAN_a8
                                      : image->HasAlpha()        ? PIXMAN_a8r8g8b8
                                                                 : PIXMAN_x8r8g8b8;
  return {pixman_image_create_bits(format, kWidth, kHeight,
                                   reinterpret_cast<uint32_t*>(image->first_line),
                                   static_cast<int>(image->pitch)),
          [image](pixman_image_t* wrapper) { pixman_image_unref(wrapper); }};
}

// Pixman takes premultiplied colours, so one level in all four channels is white at that opacity:
// 0xFFFF is solid white, and half of it is white at one half.
PixmanImage Solid(uint16_t level) {
  const pixman_color_t color = {level, level, level, level};
  return {pixman_image_create_solid_fill(&color), pixman_image_unref};
}

Workload Ours(const ImageRef& target, const ImageRef& source, ESpriteDrawParam param,
              AffineAxes axes = {}) {
  // The closure keeps references to both images, so the raw pointers set below stay good for the
  // whole run. It is mutable because it completes its own copy of `param`.
  return [=](benchmark::State& state) mutable {
    OXN_DRAW_CONTEXT context;
    context.SetTarget(target.get()).Ignore();
    param.image = source.get();
    // The address is taken when the workload runs, so it points at the axes inside this closure.
    // Taken earlier, it would point at the parameter of a function that has returned.
    param.matrix = &axes;
    for (auto _ : state) context.DrawImage(param);
  };
}

// Without a mask, mask.get() is null, which pixman takes as no mask. The destination is wrapped
// once, when the workload is made.
Workload Pixman(pixman_op_t operation, const ImageRef& target, const PixmanImage& source,
                const PixmanImage& mask = nullptr) {
  return [=, destination = Wrap(target)](benchmark::State& state) {
    for (auto _ : state) {
      pixman_image_composite32(operation, source.get(), mask.get(), destination.get(), 0, 0, 0, 0,
                               0, 0, kWidth, kHeight);
    }
  };
}

// Magnified enough to cover the screen at any angle, so both sides sample every pixel.
void CompareSampling(const char* name, const ImageRef& target, const ImageRef& source,
                     float degrees) {
  const Point center = {kWidth / 2, kHeight / 2};
  Point corner = center;
  // The diagonal of the screen is about 2203 pixels, and its short side magnified 2.1 times is
  // 2268. `corner` goes in as the centre and then serves both sides as the translation.
  const AffineAxes axes = ComputeAffineAxes(corner, &center, 2.1F, 2.1F, degrees, 90);

  // The rows send a source point to the screen: x = m0 * sx + m2 * sy + corner.x, and y likewise
  // with m1 and m3.
  pixman_f_transform map = {{{axes.m0, axes.m2, static_cast<double>(corner.x)},
                             {axes.m1, axes.m3, static_cast<double>(corner.y)},
                             {0, 0, 1}}};
  // Pixman's transform runs from the destination back to the source, so the map is inverted.
  pixman_f_transform_invert(&map, &map);
  pixman_transform fixed;
  // Pixman samples with 16.16 fixed point: without rotation the step is 1 / 2.1, stored as about
  // 31,208 of 65,536.
  pixman_transform_from_pixman_f_transform(&fixed, &map);
  const PixmanImage sampled = Wrap(source);
  // Transform and filter belong to this wrapper alone, so other wrappers of the same sprite still
  // draw it unscaled.
  pixman_image_set_transform(sampled.get(), &fixed);
  pixman_image_set_filter(sampled.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);

  Compare(name, Ours(target, source, {.flags = kDrawSmooth, .x = corner.x, .y = corner.y}, axes),
          "pixman", Pixman(PIXMAN_OP_OVER, target, sampled), 1.25);
}

}  // namespace

void RegisterComparisons() {
  // The factor repeats the level in three channels: 0x2C becomes 0x2C2C2C, a grey.
  const auto colors = [](int32_t x, int32_t y) { return Ramp(x, y) * 0x010101; };
  const ImageRef target = Screen(kImageRgb, 32, colors);
  const ImageRef solid = Screen(kImageRgb, 32, colors);
  // Alpha, red and blue get the level and green stays zero: 0x80 becomes 0x80800080. No channel
  // exceeds alpha, as premultiplied colour requires.
  const ImageRef sprite =
      Screen(kImageRgba, 32, [](int32_t x, int32_t y) { return Ramp(x, y) * 0x01010001; });
  const ImageRef text = Screen(kImageGrey, 8, Text);
  const ImageRef wipe = Screen(kImageGrey, 8, Ramp);
  const ImageRef layer = Screen(kImageRgba, 32, colors);

  Compare("copy", Ours(target, solid, {}), "pixman", Pixman(PIXMAN_OP_SRC, target, Wrap(solid)), 1);
  Compare("over", Ours(target, sprite, {}), "pixman", Pixman(PIXMAN_OP_OVER, target, Wrap(sprite)),
          1);
  // The mask makes pixman's copy as opaque as ours: 0x9C is 156, which is 256 - 100.
  Compare("cross-fade", Ours(target, solid, {.transparency = 100}), "pixman",
          Pixman(PIXMAN_OP_OVER, target, Wrap(solid), Solid(0x9C00)), 1);
  // Pixman gets the same picture from solid white drawn through the text as a mask.
  Compare(
      "coverage text",
      Ours(target, text,
           {.flags = kDrawCoverage | kDrawBlend, .dim_color = 0xFFFFFF, .light_color = 0xFFFFFF}),
      "pixman", Pixman(PIXMAN_OP_OVER, target, Solid(0xFFFF), Wrap(text)), 1);

  // Both sides write to `layer`, which is not read by the other comparisons. The captured
  // references keep the three images alive after registration.
  const Workload merge = [=](benchmark::State& state) {
    for (auto _ : state) {
      MergeAlphaChannel(*layer, sprite.get(), wipe.get(), kAlphaMaskOffset | kAlphaMaskScale, -100,
                        32)
          .Ignore();
    }
  };
  Compare("mask wipe", merge, "pixman", Pixman(PIXMAN_OP_SRC, layer, Wrap(sprite), Wrap(wipe)), 1);

  CompareSampling("bilinear scaling", target, sprite, 0);
  CompareSampling("bilinear rotation", target, sprite, 30);
}

}  // namespace pimora::bench
