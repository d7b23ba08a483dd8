// Turns decoded video frames into pictures.
#pragma once

#include "platform/codecs/packed_picture.h"
#include "platform/modules/media/ffmpeg.h"

namespace pimora::platform {

AVPixelFormat PixelFormatOf(PackedPicture::Layout layout);

class FrameConverter {
 public:
  // kIndexed is only for frames that are. The picture's memory is reused when it fits.
  bool Convert(const AVFrame& frame, PackedPicture::Layout layout, PackedPicture& picture);

  // Valid until the next call; null on failure.
  const AVFrame* Rescale(const AVFrame& frame, AVPixelFormat format, int width, int height);

 private:
  Owned<SwsContext> scaler_;
  // The scaler writes past the ends of rows, so it needs the library's own padded buffers.
  Owned<AVFrame> converted_{av_frame_alloc()};
};

}  // namespace pimora::platform
