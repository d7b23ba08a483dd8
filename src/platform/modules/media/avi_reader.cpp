/*
 * Reads the video of an AVI file as one packed picture per frame slot. Opening checks the file's
 * length and decodes the first frame. Each ReadFrame then converts the frame waiting ahead if its
 * turn has come and decodes the next, or else repeats the last picture. The reader owns that
 * single picture, so the next read may overwrite it.
 */
#include <algorithm>
#include <array>

#include "platform/modules/media/avi.h"
#include "platform/modules/media/container.h"
#include "platform/modules/media/frame_converter.h"

namespace pimora::platform {
namespace {

using Layout = PackedPicture::Layout;

constexpr uint64_t kChunkHeaderSize = 8;

// The demuxer ends a cut file as quietly as one whose last frames were dropped.
bool IsWholeRiffFile(MediaStream& stream) {
  // The stored size leaves out the eight header bytes: a file of 1000 bytes passes with at most
  // 992. The stream is rewound for the demuxer.
  std::array<uint32_t, 2> tag_and_size{};
  return stream.Read(tag_and_size.data(), kChunkHeaderSize) == kChunkHeaderSize &&
         kChunkHeaderSize + tag_and_size[1] <= stream.Length() && stream.SeekTo(0);
}

class FfmpegAviReader final : public AviReader {
 public:
  explicit FfmpegAviReader(MediaStream& stream) : container_(stream) {}

  bool Open(uint64_t file_size) {
    if (!ahead_ || !container_.OpenForReading("avi")) return false;
    video_ = container_.FirstStream(AVMEDIA_TYPE_VIDEO);
    // Even a dropped frame has its chunk.
    if (!video_ || static_cast<uint64_t>(video_->nb_frames) > file_size / kChunkHeaderSize) {
      return false;
    }
    if (!decoder_.Open(*video_)) return false;
    state_ = decoder_.Next(container_, *ahead_);
    first_timestamp_ = ahead_->best_effort_timestamp;
    return state_ == StreamDecoder::Result::kFrame;
  }

  uint32_t FrameCount() const override { return static_cast<uint32_t>(video_->nb_frames); }

  int32_t DurationInMilliseconds() const override {
    const int64_t duration = av_rescale_q(video_->nb_frames, video_->time_base, {1, 1000});
    return static_cast<int32_t>(std::clamp<int64_t>(duration, 0, INT32_MAX));
  }

  const PackedPicture* ReadFrame() override {
    // Only a failure ends in null. After the last frame, its picture is repeated.
    if (state_ == StreamDecoder::Result::kFailed) return nullptr;
    if (state_ == StreamDecoder::Result::kFrame && IsDue(*ahead_)) {
      if (!converter_.Convert(*ahead_, LayoutFor(*ahead_), picture_)) return nullptr;
      state_ = decoder_.Next(container_, *ahead_);
    }
    ++frames_read_;
    return &picture_;
  }

 private:
  // An AVI stream's timestamps count frames.
  bool IsDue(const AVFrame& frame) const {
    // If the first timestamp is 0 and the waiting frame has 3, the reads numbered 1 and 2 repeat
    // the old picture and number 3 shows the new one. Without a first timestamp every frame is
    // due.
    return first_timestamp_ == AV_NOPTS_VALUE ||
           frame.best_effort_timestamp <= av_sat_add64(first_timestamp_, frames_read_);
  }

  Layout LayoutFor(const AVFrame& frame) const {
    if (frame.format == AV_PIX_FMT_PAL8) return Layout::kIndexed;
    if (frame.format == AV_PIX_FMT_BGRA) return Layout::kBgrx;
    const bool raw = video_->codecpar->codec_id == AV_CODEC_ID_RAWVIDEO;
    // Only raw video keeps its 16-bit pixels; other codecs' frames become kBgr.
    return raw && frame.format == AV_PIX_FMT_RGB555LE ? Layout::kRgb555 : Layout::kBgr;
  }

  Container container_;
  const AVStream* video_ = nullptr;
  StreamDecoder decoder_;
  FrameConverter converter_;

  // Decoding runs one frame ahead: only its timestamp tells that frames before it were dropped.
  Owned<AVFrame> ahead_{av_frame_alloc()};
  StreamDecoder::Result state_ = StreamDecoder::Result::kFailed;
  int64_t first_timestamp_ = 0;
  int64_t frames_read_ = 0;
  PackedPicture picture_;
};

}  // namespace

std::unique_ptr<AviReader> OpenAviReader(MediaStream& stream) {
  auto reader = std::make_unique<FfmpegAviReader>(stream);
  if (!IsWholeRiffFile(stream) || !reader->Open(stream.Length())) return nullptr;
  return reader;
}

}  // namespace pimora::platform
