// A module cannot call into the executable, so it uses only the headers of platform/.
#include "platform/modules/media/avi.h"
#include "platform/modules/media/ffmpeg.h"
#include "platform/modules/media/movie.h"

namespace pimora::platform {
namespace {

// Forwards each MediaLibrary operation to the function that does the work. It has no state of its
// own, so one object can serve all callers; the streams are passed by reference and remain the
// caller's. Creating it silences FFmpeg's log for the whole process.
class FfmpegLibrary final : public MediaLibrary {
 public:
  FfmpegLibrary() { av_log_set_level(AV_LOG_QUIET); }

  std::unique_ptr<AviReader> OpenAvi(MediaStream& stream) const override {
    return OpenAviReader(stream);
  }

  std::unique_ptr<AviWriter> CreateAvi(MediaStream& stream,
                                       const AviWriter::Format& format) const override {
    return CreateAviWriter(stream, format);
  }

  std::unique_ptr<MovieVideo> OpenMovieVideo(MediaStream& stream, uint32_t start) const override {
    return OpenVideoTrack(stream, start);
  }

  std::unique_ptr<MovieSound> OpenMovieSound(MediaStream& stream, uint32_t start) const override {
    return OpenSoundTrack(stream, start);
  }
};

}  // namespace

const MediaLibrary* PimoraGetMediaLibrary() {
  // Built on the first call and kept until exit, so callers must not delete it.
  static const FfmpegLibrary library;
  return &library;
}

}  // namespace pimora::platform
