// Scripts control every number that reaches the draw context. Whatever they are, a drawing must
// stay inside the clip and inside its images.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "image/raster/draw_context.h"

namespace pimora {
namespace {

// A view over an exact allocation, so that the sanitizer sees a step of one byte too far.
struct Image {
  // The view points into the vectors beside it, so they must live as long as it does and must not
  // be resized afterwards.
  Image(FuzzedDataProvider& input, Size size, int32_t bits) {
    view.format = input.PickValueInArray({kImageRgb, kImageRgba, kImageGrey, kImageHls,
                                          kImageRgb | kImagePalette | kImageTransparentIndex});
    view.width = size.width;
    view.height = size.height;
    view.bits_per_pixel = bits;
    // The line length follows from the width and depth, so both are set before it is asked for.
    view.pitch = static_cast<ptrdiff_t>(view.LineBytes());
    view.transparent_index = input.ConsumeIntegral<uint16_t>();
    // May be empty or shorter than the pixels call for: an 8-bit pixel can hold index 255 while
    // the palette has at most 20 entries.
    palette.resize(input.ConsumeIntegralInRange<size_t>(0, 20), 0x336699);
    view.palette = palette;
    bytes.resize(view.LineBytes() * static_cast<size_t>(size.height));
    uint8_t next = input.ConsumeIntegral<uint8_t>();
    // The sum wraps at 256. From 250 the bytes run 31, 68, 105, and as 37 is odd, all 256 values
    // appear before one repeats.
    for (uint8_t& byte : bytes) byte = next += 37;
    view.first_line = bytes.data();
    // Comes last, because it turns over a view that must already have its first line, pitch and
    // height.
    if (input.ConsumeBool()) FlipImageBuffer(view);
  }

  std::vector<uint8_t> bytes;
  std::vector<Pixel> palette;
  PIXImageBuffer view;
};

// Mostly near the images, sometimes anything at all.
class Numbers {
 public:
  explicit Numbers(FuzzedDataProvider& input) : input_(input) {}

  int32_t Integer() {
    // The largest image is 40 wide, with columns 0 to 39, so the tame range reaches eight beyond
    // it on either side.
    return IsWild() ? input_.ConsumeIntegral<int32_t>() : input_.ConsumeIntegralInRange(-8, 47);
  }
  float Real() {
    // Wild bits may form an infinity or a NaN. Tame values run from -32 to just under 32 in steps
    // of 1/1024.
    return IsWild() ? std::bit_cast<float>(input_.ConsumeIntegral<uint32_t>())
                    : static_cast<float>(input_.ConsumeIntegral<int16_t>()) / 1024;
  }
  // Braces fix the order of the calls from left to right, so the same input gives the same numbers
  // with every compiler. Plain function arguments would not promise that.
  Point Position() { return {Integer(), Integer()}; }
  Rect Rectangle() { return {Integer(), Integer(), Integer(), Integer()}; }
  Size ImageSize() {
    // Never empty, so each image has at least one pixel.
    return {input_.ConsumeIntegralInRange(1, 40), input_.ConsumeIntegralInRange(1, 12)};
  }
  // 32 is listed three times to be picked more often than the other depths.
  int32_t Depth() { return input_.PickValueInArray({32, 32, 32, 24, 16, 8, 4, 1}); }

 private:
  // True for 32 of the 256 byte values, or one in eight. When the input runs out the byte reads as
  // 0, so numbers turn tame and Integer() gives its minimum, -8.
  bool IsWild() { return input_.ConsumeIntegral<uint8_t>() >= 224; }

  FuzzedDataProvider& input_;
};

void DrawImage(FuzzedDataProvider& input, OXN_DRAW_CONTEXT& context) {
  Numbers numbers(input);
  const Size size = numbers.ImageSize();
  const Image source(input, size, numbers.Depth());
  const Rect part = numbers.Rectangle();
  const AffineAxes axes = {numbers.Real(), numbers.Real(), numbers.Real(), numbers.Real()};
  std::vector<PointF> vertices(input.ConsumeIntegralInRange<size_t>(0, 9));
  // Anything from no vertices to nine, including one or two, which enclose no area.
  for (PointF& vertex : vertices) vertex = {numbers.Real(), numbers.Real()};

  // The initialisers run in the order written, which fixes how the input is used up. The image may
  // be the target itself, so that a drawing reads the pixels it is writing. A negative
  // transparency wraps: -8 becomes 4294967288.
  context.DrawImage({.flags = input.ConsumeIntegral<uint32_t>(),
                     .x = numbers.Integer(),
                     .y = numbers.Integer(),
                     .image = input.ConsumeBool() ? context.GetTarget().image : &source.view,
                     .source_rect = input.ConsumeBool() ? &part : nullptr,
                     .light_color = 0xFFFFFF,
                     .transparency = static_cast<uint32_t>(numbers.Integer()),
                     .z = numbers.Real(),
                     .matrix = input.ConsumeBool() ? &axes : nullptr,
                     .vertices = vertices});
}

void DrawShape(FuzzedDataProvider& input, OXN_DRAW_CONTEXT& context) {
  constexpr Pixel kColor = 0x80C0E0F1;
  Numbers numbers(input);
  const auto flags = input.ConsumeIntegral<uint16_t>();
  const auto transparency = static_cast<uint32_t>(numbers.Integer());
  // At least two, because the line and the ellipse read points[1] without a check.
  std::vector<Point> points(input.ConsumeIntegralInRange<size_t>(2, 9));
  for (Point& point : points) point = numbers.Position();

  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      context.PrepareLine(points[0], points[1], kColor, transparency, flags);
      break;
    case 1:
      context.PrepareRectangle(numbers.Rectangle(), kColor, transparency, flags);
      break;
    case 2:
      context.PrepareEllipse(points[0], {points[1].x, points[1].y}, kColor, transparency, flags);
      break;
    default:
      context.PreparePolygon(points, kColor, transparency, flags);
  }
  // Both work on the shape prepared above, so one choice of numbers tests filling and outlining
  // alike.
  context.FillShape();
  context.FrameShape();
}

// Goes through pixels rather than bytes, so it works for each depth and for flipped images, and
// small depths that share a byte are still told apart.
void RequireUnchangedOutside(const Rect& clip, const PIXImageBuffer& image,
                             const PIXImageBuffer& before) {
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (clip.Contains(Point{x, y})) continue;
      if (GetImagePixel(image, x, y) != GetImagePixel(before, x, y)) std::abort();
    }
  }
}

void Run(FuzzedDataProvider& input) {
  Numbers numbers(input);
  const Size size = numbers.ImageSize();
  const Image target(input, size, numbers.Depth());
  // Has the size of the target, so one clip holds for both.
  const Image depth(input, size, 32);
  // The copies must be taken before the first drawing, as they are what the check at the end
  // compares with.
  const ImageRef target_before = CopyImageBuffer(target.view);
  const ImageRef depth_before = CopyImageBuffer(depth.view);

  OXN_DRAW_CONTEXT context;
  const Rect clip = numbers.Rectangle();
  // The clip may be empty, inverted or far outside the image, and the context must still accept
  // it.
  if (context.SetTarget(&target.view, &clip, &depth.view).Failed()) std::abort();
  context.SetOrigin(numbers.Position());
  // All three draw on the same target and depth, so later ones meet what earlier ones left.
  for (int drawing = 0; drawing < 3; ++drawing) {
    (input.ConsumeBool() ? DrawShape : DrawImage)(input, context);
  }
  // Asks the context for the clip it really uses, since the rectangle passed in may reach beyond
  // the image.
  RequireUnchangedOutside(context.GetTarget().clip, target.view, *target_before);
  RequireUnchangedOutside(context.GetTarget().clip, depth.view, *depth_before);
}

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  pimora::Run(input);
  return 0;
}
