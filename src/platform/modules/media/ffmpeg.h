// FFmpeg's headers, and owners for its objects.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pimora::platform {

struct FfmpegDeleter {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
  // The buffer goes first, since avio_context_free leaves it alone. It is read from the context
  // because the library may have replaced the one that was passed in.
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
  void operator()(AVFormatContext* container) const {
    // Only an opened demuxer has an iformat, and it needs closing. A muxer's context is just
    // freed.
    if (container->iformat) {
      avformat_close_input(&container);
    } else {
      avformat_free_context(container);
    }
  }
};

template <class T>
using Owned = std::unique_ptr<T, FfmpegDeleter>;

}  // namespace pimora::platform
