#include "host/system/files/save_file.h"
#include "image/holder/media_loader.h"
#include "image/raster/draw_context.h"

namespace pimora {
namespace {

// Half a pixel more, so that rounding cannot leave the last row or column bare.
float ScaleToCover(int32_t target, int32_t source) {
  return static_cast<float>((target + 0.5) / source);
}

}  // namespace

ZAMError WriteSaveThumbnail(ZAMFileObject& file, const PIXImageBuffer& picture, int32_t width,
                            int32_t height) {
  if (picture.width <= 0 || picture.height <= 0 || width < 0 || height < 0) return zamErrGeneral;
  AffineAxes scale;
  if (width == 0 || height == 0) {
    width = picture.width;
    height = picture.height;
  } else {
    scale = {.m0 = ScaleToCover(width, picture.width), .m3 = ScaleToCover(height, picture.height)};
  }

  PIXMediaLoader bitmap;
  PIXImageBuffer* thumbnail = bitmap.CreateImage(kImageRgb, width, height, 32);
  if (!thumbnail) return zamErrGeneral;

  // A bitmap file holds its bottom row first.
  FlipImageBuffer(*thumbnail);
  OXN_DRAW_CONTEXT context;
  RETURN_IF_ERROR(context.SetTarget(thumbnail));
  context.DrawImage({.flags = kDrawSmooth, .image = &picture, .matrix = &scale});
  FlipImageBuffer(*thumbnail);
  return SuccessIf(bitmap.WriteBitmapFile(file).Succeeded());
}

}  // namespace pimora
