/*
 * Copies decoded frames into PackedPicture objects, and scales or converts them with libswscale
 * where needed. Convert calls Rescale only if the pixel format differs, then copies row by row.
 * Both the scaler and the converted frame are kept between calls.
 */
#include "platform/modules/media/frame_converter.h"

#include <cstring>

namespace pimora::platform {

using Layout = PackedPicture::Layout;

AVPixelFormat PixelFormatOf(Layout layout) {
  switch (layout) {
    case Layout::kIndexed:
      return AV_PIX_FMT_PAL8;
    case Layout::kGrey:
      return AV_PIX_FMT_GRAY8;
    case Layout::kRgb555:
      return AV_PIX_FMT_RGB555LE;
    case Layout::kBgr:
      return AV_PIX_FMT_BGR24;
    default:
      return AV_PIX_FMT_BGRA;
  }
}

const AVFrame* FrameConverter::Rescale(const AVFrame& frame, AVPixelFormat format, int width,
                                       int height) {
  // The library frees the old scaler itself if the sizes or formats have changed, so ownership is
  // released to it and the result is taken back.
  scaler_.reset(sws_getCachedContext(
      scaler_.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width,
      height, format, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!scaler_ || !converted_) return nullptr;
  // Without buffers, the frame gets new ones of the right size from sws_scale_frame.
  av_frame_unref(converted_.get());
  return sws_scale_frame(scaler_.get(), converted_.get(), &frame) < 0 ? nullptr : converted_.get();
}

bool FrameConverter::Convert(const AVFrame& frame, Layout layout, PackedPicture& picture) {
  const AVPixelFormat format = PixelFormatOf(layout);
  const AVFrame* source =
      frame.format == format ? &frame : Rescale(frame, format, frame.width, frame.height);
  if (!source) return false;

  if (picture.layout != layout || picture.width != frame.width || picture.height != frame.height) {
    picture = PackedPicture(layout, frame.width, frame.height);
  }
  for (ptrdiff_t y = 0; y < picture.height; ++y) {
    // Rows are copied singly because linesize may include padding.
    std::memcpy(picture.Row(y), source->data[0] + y * source->linesize[0], picture.RowBytes());
  }
  if (layout == Layout::kIndexed) {
    picture.palette.resize(AVPALETTE_COUNT);
    std::memcpy(picture.palette.data(), source->data[1], AVPALETTE_SIZE);
    // FFmpeg keeps alpha in the top byte; the picture's palette holds only the color.
    for (uint32_t& color : picture.palette) color &= 0x00FFFFFF;
  }
  return true;
}

}  // namespace pimora::platform
