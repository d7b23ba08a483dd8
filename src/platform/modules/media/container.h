// A demuxer or muxer over a MediaStream, and the decoding of one of its streams. Whatever the
// module reads or writes starts here.
#pragma once

#include "platform/codecs/media.h"
#include "platform/modules/media/ffmpeg.h"

namespace pimora::platform {

class Container {
 public:
  explicit Container(MediaStream& stream) : stream_(stream) {}
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // `formats` lists the demuxers that the file may choose among, with commas between them. Name
  // only self-contained ones: a playlist would reach for other files.
  bool OpenForReading(const char* formats);
  // The caller adds the streams and writes the header.
  bool OpenForWriting(const char* format);

  AVFormatContext* get() const { return context_.get(); }
  AVFormatContext* operator->() const { return context_.get(); }

  // Null when there is none.
  AVStream* FirstStream(AVMediaType type) const;

 private:
  bool CreateIo(bool writing);
  static int Read(void* self, uint8_t* buffer, int size);
  static int Write(void* self, uint8_t* buffer, int size);
  static int64_t Seek(void* self, int64_t offset, int origin);

  MediaStream& stream_;
  Owned<AVIOContext> io_;
  Owned<AVFormatContext> context_;
};

class StreamDecoder {
 public:
  enum class Result { kFrame, kEnd, kFailed };

  bool Open(const AVStream& stream);

  // Decodes the stream's next frame, passing over the packets of other streams.
  Result Next(Container& container, AVFrame& frame);

 private:
  int stream_index_ = 0;
  Owned<AVCodecContext> codec_;
  Owned<AVPacket> packet_{av_packet_alloc()};
};

}  // namespace pimora::platform
