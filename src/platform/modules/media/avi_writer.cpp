/*
 * Writes uncompressed pictures into an AVI file through FFmpeg. Open describes the single video
 * stream and writes the header, WriteFrame numbers the frames in the order they come, and Finish
 * writes the trailer. The calls must come in that order.
 */
#include <cstring>

#include "platform/modules/media/avi.h"
#include "platform/modules/media/container.h"
#include "platform/modules/media/frame_converter.h"

namespace pimora::platform {
namespace {

// Rows go bottom-up and are padded to four bytes, which is the form that every player knows.
bool FillPacket(AVPacket& packet, const PackedPicture& picture) {
  // Rounds up to a multiple of four: 15 bytes become 16.
  const size_t stride = (picture.RowBytes() + 3) & ~size_t{3};
  const size_t size = stride * picture.height;
  if (size > INT32_MAX || av_new_packet(&packet, static_cast<int>(size)) < 0) return false;
  // Clears the padding, which the row copies leave untouched.
  std::memset(packet.data, 0, size);
  for (int32_t y = 0; y < picture.height; ++y) {
    std::memcpy(packet.data + y * stride, picture.Row(picture.height - 1 - y), picture.RowBytes());
  }
  packet.flags |= AV_PKT_FLAG_KEY;
  if (picture.layout != PackedPicture::Layout::kIndexed) return true;

  uint8_t* palette = av_packet_new_side_data(&packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
  if (!palette) return false;
  std::memset(palette, 0, AVPALETTE_SIZE);
  // The block has room for 256 colours; a shorter palette leaves the rest zero.
  std::memcpy(palette, picture.palette.data(), picture.palette.size() * sizeof(uint32_t));
  return true;
}

class FfmpegAviWriter final : public AviWriter {
 public:
  explicit FfmpegAviWriter(MediaStream& stream) : container_(stream) {}

  bool Open(const Format& format) {
    if (!container_.OpenForWriting("avi")) return false;
    video_ = avformat_new_stream(container_.get(), nullptr);
    if (!video_) return false;
    // One tick lasts one frame: 30 frames in 2000 milliseconds give 2000/30000, or 1/15 of a
    // second.
    av_reduce(&video_->time_base.num, &video_->time_base.den, format.milliseconds,
              int64_t{format.frame_count} * 1000, INT32_MAX);

    AVCodecParameters& parameters = *video_->codecpar;
    parameters.codec_type = AVMEDIA_TYPE_VIDEO;
    parameters.codec_id = AV_CODEC_ID_RAWVIDEO;
    parameters.format = PixelFormatOf(format.layout);
    parameters.bits_per_coded_sample = 8 * PackedPicture(format.layout, 0, 0).BytesPerPixel();
    parameters.width = format.width;
    parameters.height = format.height;
    // Tells the muxer that FillPacket has already put the rows bottom-up. It must be set before
    // the header is written.
    return av_opt_set_int(container_->priv_data, "flipped_raw_rgb", 1, 0) >= 0 &&
           avformat_write_header(container_.get(), nullptr) >= 0;
  }

  bool WriteFrame(const PackedPicture* picture) override {
    const Owned<AVPacket> packet(av_packet_alloc());
    // A null picture sends an empty packet, which still takes a frame number and so keeps later
    // frames on time.
    if (!packet || (picture && !FillPacket(*packet, *picture))) return false;
    packet->pts = packet->dts = frames_written_++;
    packet->duration = 1;
    return av_write_frame(container_.get(), packet.get()) >= 0;
  }

  bool Finish() override {
    // The output's own error is checked too, since an earlier write may have failed unnoticed in
    // its buffer.
    return av_write_trailer(container_.get()) >= 0 && container_->pb->error >= 0;
  }

 private:
  Container container_;
  AVStream* video_ = nullptr;
  int64_t frames_written_ = 0;
};

}  // namespace

std::unique_ptr<AviWriter> CreateAviWriter(MediaStream& stream, const AviWriter::Format& format) {
  auto writer = std::make_unique<FfmpegAviWriter>(stream);
  if (!writer->Open(format)) return nullptr;
  return writer;
}

}  // namespace pimora::platform
