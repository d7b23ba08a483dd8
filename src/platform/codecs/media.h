// Video and compressed sound. They live in the module "media", which the first use loads.
//
// The module never opens a file by name: it works on a MediaStream, so that a file in an archive is
// as good as one on disk. MediaLibrary may be called from any thread; each object that it makes
// belongs to one thread at a time, and borrows its stream for as long as it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/codecs/packed_picture.h"

namespace pimora::platform {

class MediaStream {
 public:
  virtual ~MediaStream() = default;

  // 0 at the end.
  virtual size_t Read(void* buffer, size_t size) = 0;
  virtual bool Write(const void* buffer, size_t size) = 0;
  virtual bool SeekTo(uint64_t position) = 0;
  virtual uint64_t Length() = 0;
};

// The frames of an AVI file's first video stream, in order.
class AviReader {
 public:
  virtual ~AviReader() = default;

  virtual uint32_t FrameCount() const = 0;
  virtual int32_t DurationInMilliseconds() const = 0;

  // Valid until the next call; null when the frame cannot be decoded. A dropped frame repeats the
  // one before it. Palette video is kIndexed, uncompressed video keeps its depth (kRgb555, kBgr or
  // kBgrx), and the rest is kBgr.
  virtual const PackedPicture* ReadFrame() = 0;
};

// Writes one uncompressed video stream.
class AviWriter {
 public:
  struct Format {
    PackedPicture::Layout layout;  // kIndexed, kRgb555, kBgr or kBgrx.
    int32_t width;
    int32_t height;
    // `frame_count` frames take `milliseconds`.
    uint32_t frame_count;
    uint32_t milliseconds;
  };

  virtual ~AviWriter() = default;

  // The picture has the writer's layout and size. Null drops a frame.
  virtual bool WriteFrame(const PackedPicture* picture) = 0;
  // The file is incomplete until this succeeds.
  virtual bool Finish() = 0;
};

// The pictures of a movie in any common format. Times are milliseconds from the movie's start.
class MovieVideo {
 public:
  virtual ~MovieVideo() = default;

  // Decodes the next frame and gives its time; nothing at the end.
  virtual std::optional<uint32_t> NextFrame() = 0;
  // That frame at the given size, as packed rows of 0xXXRRGGBB.
  virtual bool Render(uint32_t* pixels, int32_t width, int32_t height) = 0;
};

// Its sound, as 16-bit stereo.
class MovieSound {
 public:
  static constexpr uint32_t kChannelCount = 2;
  static constexpr uint32_t kBitsPerSample = 16;

  virtual ~MovieSound() = default;

  virtual uint32_t SampleRate() const = 0;
  // Empty at the end.
  virtual std::vector<uint8_t> NextBlock() = 0;
};

class MediaLibrary {
 public:
  // Null when the module cannot be loaded.
  static const MediaLibrary* Get();

  // Null on failure. The streams stand at position 0.
  virtual std::unique_ptr<AviReader> OpenAvi(MediaStream& stream) const = 0;
  virtual std::unique_ptr<AviWriter> CreateAvi(MediaStream& stream,
                                               const AviWriter::Format& format) const = 0;

  // Null also when the movie has no such track. Each needs a stream of its own, and begins at
  // `start` milliseconds.
  virtual std::unique_ptr<MovieVideo> OpenMovieVideo(MediaStream& stream, uint32_t start) const = 0;
  virtual std::unique_ptr<MovieSound> OpenMovieSound(MediaStream& stream, uint32_t start) const = 0;

 protected:
  ~MediaLibrary() = default;
};

// The module's one export.
extern "C" const MediaLibrary* PimoraGetMediaLibrary();

}  // namespace pimora::platform
