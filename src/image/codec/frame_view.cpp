/*
 * Builds views from image buffers by copying their line pointer, pitch, size and format, so a view
 * must not outlive the buffer's pixels.
 */
#include "image/codec/frame_view.h"

#include "image/image_buffer.h"

namespace pimora {

FrameView::FrameView(const PIXImageBuffer& buffer)
    : pixels(buffer.first_line),
      pitch(buffer.pitch),
      width(buffer.width),
      height(buffer.height),
      bits_per_pixel(buffer.bits_per_pixel),
      format(buffer.format) {}

FrameView FrameView::WholeLines(const PIXImageBuffer& buffer) {
  FrameView view(buffer);
  if (view.format & kImageDoubleWidth) view.width *= 2;
  return view;
}

}  // namespace pimora
