/*
 * Plays the video or the sound of a movie file as a series of timed frames or blocks. A Track
 * opens the container, picks the first stream of the wanted type and decodes it from a start time
 * on, in milliseconds from the movie's beginning. VideoTrack scales its frames to the caller's
 * pixels, and SoundTrack turns them into interleaved 16-bit samples. The functions at the end
 * return null if any step of opening fails.
 */
#include "platform/modules/media/movie.h"

#include <algorithm>
#include <cstring>

#include "platform/modules/media/container.h"
#include "platform/modules/media/frame_converter.h"

namespace pimora::platform {
namespace {

constexpr char kMovieFormats[] = "avi,asf,flv,matroska,mov,mp3,mpeg,mpegts,mpegvideo,ogg,wav";
constexpr AVRational kMillisecond = {1, 1000};

// The decoded frames of one stream, from a given time on.
class Track {
 public:
  explicit Track(MediaStream& stream) : container_(stream) {}

  bool Open(AVMediaType type, uint32_t start) {
    if (!frame_ || !container_.OpenForReading(kMovieFormats) ||
        avformat_find_stream_info(container_.get(), nullptr) < 0) {
      return false;
    }
    stream_ = container_.FirstStream(type);
    if (!stream_ || !decoder_.Open(*stream_)) return false;

    start_ = start;
    if (container_->start_time != AV_NOPTS_VALUE) {
      // Some files do not begin at time zero. With a start_time of 1,400,000 microseconds the
      // origin is 1400, and a frame stamped at 1500 ms is reported at 100.
      origin_ = av_rescale_q(container_->start_time, {1, AV_TIME_BASE}, kMillisecond);
    }
    // If this fails, Next() gets there by decoding.
    if (start > 0) {
      // Seeks to a point at or before the start, since decoding may have to begin at an earlier
      // key frame. Nothing has been sent to the decoder yet, so it needs no flush.
      av_seek_frame(container_.get(), stream_->index,
                    av_rescale_q(origin_ + start, kMillisecond, stream_->time_base),
                    AVSEEK_FLAG_BACKWARD);
    }
    return true;
  }

  bool Next() {
    // Drops the frames between the point that the seek reached and the start.
    do {
      if (decoder_.Next(container_, *frame_) != StreamDecoder::Result::kFrame) return false;
      time_ = TimeOfFrame();
    } while (time_ < start_);
    return true;
  }

  const AVCodecParameters& Parameters() const { return *stream_->codecpar; }
  AVFrame& Frame() const { return *frame_; }
  uint32_t Time() const { return time_; }

 private:
  // A frame without a time follows the one before it at the stream's rate.
  uint32_t TimeOfFrame() const {
    const int64_t stamp = frame_->best_effort_timestamp;
    const AVRational rate = stream_->avg_frame_rate;
    // At 25 frames a second the period is 40 ms. An unknown rate gives 0, so the time then stands
    // still.
    const int64_t period = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), kMillisecond) : 0;
    const int64_t time =
        stamp == AV_NOPTS_VALUE
            ? time_ + period
            : av_sat_sub64(av_rescale_q(stamp, stream_->time_base, kMillisecond), origin_);
    // Frames stamped before the origin count as time 0.
    return static_cast<uint32_t>(std::clamp<int64_t>(time, 0, INT32_MAX));
  }

  Container container_;
  StreamDecoder decoder_;
  AVStream* stream_ = nullptr;
  Owned<AVFrame> frame_{av_frame_alloc()};
  int64_t origin_ = 0;
  uint32_t start_ = 0;
  uint32_t time_ = 0;
};

class VideoTrack final : public MovieVideo {
 public:
  explicit VideoTrack(MediaStream& stream) : track_(stream) {}

  bool Open(uint32_t start) { return track_.Open(AVMEDIA_TYPE_VIDEO, start); }

  std::optional<uint32_t> NextFrame() override {
    return track_.Next() ? std::optional(track_.Time()) : std::nullopt;
  }

  bool Render(uint32_t* pixels, int32_t width, int32_t height) override {
    // Draws the frame that the last successful NextFrame left in the track, so that call has to
    // come first.
    const AVFrame* scaled = converter_.Rescale(track_.Frame(), AV_PIX_FMT_BGRA, width, height);
    if (!scaled) return false;
    for (ptrdiff_t y = 0; y < height; ++y) {
      // The caller's rows are tightly packed, while the scaler's may be padded.
      std::memcpy(pixels + y * width, scaled->data[0] + y * scaled->linesize[0],
                  width * sizeof *pixels);
    }
    return true;
  }

 private:
  Track track_;
  FrameConverter converter_;
};

class SoundTrack final : public MovieSound {
 public:
  explicit SoundTrack(MediaStream& stream) : track_(stream) {}

  bool Open(uint32_t start) {
    if (!resampler_ || !track_.Open(AVMEDIA_TYPE_AUDIO, start)) return false;
    sample_rate_ = track_.Parameters().sample_rate;
    return sample_rate_ > 0;
  }

  uint32_t SampleRate() const override { return sample_rate_; }

  // An empty block tells the caller that the sound is over, whether by its end or by a failure.
  std::vector<uint8_t> NextBlock() override {
    while (track_.Next()) {
      AVFrame& decoded = track_.Frame();
      // The resampler needs to know which channel is which, so a bare count gets the usual layout
      // for that number.
      if (decoded.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&decoded.ch_layout, decoded.ch_layout.nb_channels);
      }
      const Owned<AVFrame> stereo(av_frame_alloc());
      if (!stereo) break;
      av_channel_layout_default(&stereo->ch_layout, kChannelCount);
      stereo->format = AV_SAMPLE_FMT_S16;
      stereo->sample_rate = sample_rate_;
      // The first call sets the resampler up from the two frames, and allocates the output's
      // samples.
      if (swr_convert_frame(resampler_.get(), stereo.get(), &decoded) < 0) break;

      const size_t size = size_t{kChannelCount * kBitsPerSample / 8} * stereo->nb_samples;
      // A frame may yield no samples yet; returning it would look like the end. With two channels
      // of 16 bits, 1024 samples make 4096 bytes.
      if (size > 0) return {stereo->data[0], stereo->data[0] + size};
    }
    return {};
  }

 private:
  Track track_;
  Owned<SwrContext> resampler_{swr_alloc()};
  int sample_rate_ = 0;
};

template <class Reader>
std::unique_ptr<Reader> OpenTrack(MediaStream& stream, uint32_t start) {
  auto reader = std::make_unique<Reader>(stream);
  return reader->Open(start) ? std::move(reader) : nullptr;
}

}  // namespace

std::unique_ptr<MovieVideo> OpenVideoTrack(MediaStream& stream, uint32_t start) {
  return OpenTrack<VideoTrack>(stream, start);
}

std::unique_ptr<MovieSound> OpenSoundTrack(MediaStream& stream, uint32_t start) {
  return OpenTrack<SoundTrack>(stream, start);
}

}  // namespace pimora::platform
