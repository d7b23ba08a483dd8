/*
 * Draws one image buffer onto another, choosing one source pixel for each destination pixel.
 * DrawImageBufferToDC fills in the defaults and turns the buffer to the device's row order, then
 * DrawPixels clips, converts a copy to the target's format and stretches it. Both sides go through
 * AsDeviceSeesIt, so their line numbers agree.
 */
#include "image/device_context.h"

#include "image/raster/image_filters.h"

namespace pimora {
namespace {

PIXImageBuffer AsDeviceSeesIt(PIXImageBuffer view) {
  if (view.pitch > 0) FlipImageBuffer(view);
  return view;
}

// The source column or line under the centre of destination step `step`.
int32_t Stretch(int64_t step, int32_t source_start, int32_t source_length, int32_t length) {
  // Half the source length is added before dividing: 2 source columns over 4 steps give 1/4, 3/4,
  // 5/4 and 7/4, so columns 0, 0, 1, 1.
  return SaturateCoordinate(source_start + (step * source_length + source_length / 2) / length);
}

}  // namespace

ImageDeviceContext::ImageDeviceContext(const PIXImageBuffer& target)
    : target_(AsDeviceSeesIt(target)) {}

bool ImageDeviceContext::DrawPixels(const PIXImageBuffer& image, const Box& source,
                                    const Box& destination) {
  const Rect visible = destination.ToRect().Intersection(target_.Bounds());
  if (visible.IsEmpty()) return true;

  // Going through a copy in the target's format also makes drawing onto itself safe.
  const ImageRef converted = CreateImageBuffer(target_.format & ~kImageDoubleWidth, image.width,
                                               image.height, target_.bits_per_pixel);
  if (!converted) return false;
  converted->palette = target_.palette;
  // An index of 8 bits or fewer has no meaning without its palette, so such images are converted
  // even at equal depth.
  if (image.bits_per_pixel == target_.bits_per_pixel && image.bits_per_pixel > 8) {
    CopyImagePixels(*converted, {}, image, Box::From(image.Bounds()));
  } else if (ConvertImageFormat(*converted, image).Failed()) {
    return false;
  }

  for (int32_t y = visible.top; y <= visible.bottom; ++y) {
    const int32_t line =
        Stretch(int64_t{y} - destination.y, source.y, source.height, destination.height);
    for (int32_t x = visible.left; x <= visible.right; ++x) {
      const int32_t column =
          Stretch(int64_t{x} - destination.x, source.x, source.width, destination.width);
      // The source box may reach past the image; destination pixels that fall there keep their old
      // value.
      if (!image.Bounds().Contains(Point{column, line})) continue;
      SetImagePixel(target_, x, y, GetImagePixel(*converted, column, line));
    }
  }
  return true;
}

ZAMError DrawImageBufferToDC(DeviceContext& device, const PIXImageBuffer& buffer, Point position,
                             const Size* size, const Rect* source_rect) {
  const Rect source = source_rect != nullptr ? *source_rect : buffer.Bounds();
  const Size extent = size != nullptr ? *size : source.Dimensions();
  // Stretching divides by the destination size, so empty boxes must end here, as a success.
  if (source.IsEmpty() || extent.IsEmpty()) return zamErrSuccess;
  return SuccessIf(device.DrawPixels(AsDeviceSeesIt(buffer), Box::From(source),
                                     {position.x, position.y, extent.width, extent.height}));
}

}  // namespace pimora
