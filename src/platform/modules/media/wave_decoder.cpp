/*
 * Decodes the compressed or raw data of a wave file into interleaved 16-bit samples. Start chooses
 * a codec from the format's tag and describes the data to it. Decode then cuts the input into
 * pieces, which go to the codec directly or, for codecs that have a parser, through Parse, which
 * finds the frames. Both ways meet in DecodePacket and Receive, which append to the caller's
 * samples. Finish must follow the last Decode to get what the parser and the codec still hold.
 */
#include "platform/audio/wave_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/modules/media/ffmpeg.h"

namespace pimora::platform {
namespace {

// This tag's codec data holds the real tag, at the start of a GUID.
constexpr uint16_t kExtensibleTag = 0xFFFE;
constexpr size_t kExtensibleTagOffset = 6;
constexpr size_t kExtensibleSize = 22;

// Few blocks make one packet, since a damaged packet is lost as a whole.
constexpr size_t kPacketSize = 256;

AVCodecID FindCodec(uint16_t tag, int bits) {
  const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
  // The table leads from a tag to one codec, but raw samples of several sizes share a tag. The
  // size in bits settles which it is.
  const AVCodecID codec = av_codec_get_id(tables, tag);
  if (codec == AV_CODEC_ID_PCM_F32LE && bits == 64) return AV_CODEC_ID_PCM_F64LE;
  if (codec != AV_CODEC_ID_PCM_S16LE) return codec;
  switch (bits) {
    case 8:
      return AV_CODEC_ID_PCM_U8;
    case 16:
      return AV_CODEC_ID_PCM_S16LE;
    case 24:
      return AV_CODEC_ID_PCM_S24LE;
    case 32:
      return AV_CODEC_ID_PCM_S32LE;
    default:
      return AV_CODEC_ID_NONE;
  }
}

// Full scale is 32768, so 0.5 becomes 16384, while 1.0 would be 32768 and is held at 32767. The
// limits come before the conversion because a value out of range would not fit.
int16_t RealToSample(double value) {
  return static_cast<int16_t>(std::lrint(std::fmin(std::fmax(value * 32768, -32768), 32767)));
}

int16_t SampleAt(const AVFrame& frame, int channel, int index) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(format);
  // Planar formats have one array for each channel. Packed ones have a single array in which
  // channels alternate: with two channels, sample 3 of channel 1 is at 3 * 2 + 1 = 7.
  const void* plane = frame.extended_data[planar ? channel : 0];
  const int at = planar ? index : index * frame.ch_layout.nb_channels + channel;
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      // Unsigned bytes have their silence at 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      return static_cast<int16_t>((static_cast<const uint8_t*>(plane)[at] - 128) * 256);
    case AV_SAMPLE_FMT_S16:
      return static_cast<const int16_t*>(plane)[at];
    case AV_SAMPLE_FMT_S32:
      return static_cast<int16_t>(static_cast<const int32_t*>(plane)[at] >> 16);
    case AV_SAMPLE_FMT_FLT:
      return RealToSample(static_cast<const float*>(plane)[at]);
    case AV_SAMPLE_FMT_DBL:
      return RealToSample(static_cast<const double*>(plane)[at]);
    default:
      return 0;
  }
}

class FfmpegWaveDecoder final : public WaveDecoder {
 public:
  // Takes the format by value, since the real tag and the remaining codec data replace the
  // extensible ones before anything else looks at them.
  bool Start(CompressedWaveFormat format) {
    if (format.tag == kExtensibleTag && format.codec_data.size() >= kExtensibleSize) {
      std::memcpy(&format.tag, &format.codec_data[kExtensibleTagOffset], sizeof format.tag);
      format.codec_data = format.codec_data.subspan(kExtensibleSize);
    }
    const AVCodec* codec = avcodec_find_decoder(FindCodec(format.tag, format.bits_per_sample));
    if (!codec || !packet_ || !frame_ || format.block_size == 0) return false;
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_ || !Describe(format) || avcodec_open2(codec_.get(), codec, nullptr) < 0) {
      return false;
    }

    channels_ = format.channels;
    block_size_ = format.block_size;
    // Looks up the parser by the codec's id, so the codec context must exist by now.
    ResetParser();
    // With a parser, frames vary in size and a block has no fixed length, so the count stays 0.
    if (!parser_) {
      frames_per_block_ = static_cast<uint32_t>(
          std::max(av_get_audio_frame_duration(codec_.get(), format.block_size), 0));
    }
    return true;
  }

  uint32_t FramesPerBlock() const override { return frames_per_block_; }

  void Decode(std::span<const uint8_t> blocks, std::vector<int16_t>& samples) override {
    // Blocks of more than two frames go one to a packet. Smaller ones are grouped: a block size of
    // 4 gives 4 * (256 / 4 + 1) = 260 bytes. The added 1 keeps the size from being 0 when a block
    // is larger than kPacketSize.
    const size_t packet_size =
        frames_per_block_ > 2 ? block_size_ : block_size_ * (kPacketSize / block_size_ + 1);
    while (!blocks.empty()) {
      const std::span piece = blocks.first(std::min(blocks.size(), packet_size));
      blocks = blocks.subspan(piece.size());
      if (parser_) {
        Parse(piece, samples);
      } else {
        DecodePacket(piece, samples);
      }
    }
  }

  void Finish(std::vector<int16_t>& samples) override {
    // The order matters: the parser's last frame must reach the codec before the null packet,
    // after which the codec accepts no more data until it is flushed.
    if (parser_) Parse({}, samples);
    if (avcodec_send_packet(codec_.get(), nullptr) >= 0) Receive(samples);
    // Flushing ends the drained state, so that Decode can start on new data.
    avcodec_flush_buffers(codec_.get());
    ResetParser();
  }

 private:
  bool Describe(const CompressedWaveFormat& format) {
    av_channel_layout_default(&codec_->ch_layout, format.channels);
    codec_->codec_tag = format.tag;
    codec_->sample_rate = static_cast<int>(format.sample_rate);
    codec_->bit_rate = int64_t{format.byte_rate} * 8;
    codec_->block_align = format.block_size;
    codec_->bits_per_coded_sample = format.bits_per_sample;
    if (format.codec_data.empty()) return true;

    // Comes from FFmpeg's allocator because the codec context frees it. The zeroed padding is
    // there for readers that run past the end.
    codec_->extradata =
        static_cast<uint8_t*>(av_mallocz(format.codec_data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!codec_->extradata) return false;
    std::ranges::copy(format.codec_data, codec_->extradata);
    codec_->extradata_size = static_cast<int>(format.codec_data.size());
    return true;
  }

  // Codecs whose frames vary in size have a parser to find them.
  void ResetParser() { parser_.reset(av_parser_init(codec_->codec_id)); }

  // No bytes mean the end of the data.
  void Parse(std::span<const uint8_t> bytes, std::vector<int16_t>& samples) {
    // Parsers may read beyond the bytes they are given, so they get a copy with zeroed padding.
    std::vector<uint8_t> padded(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    std::ranges::copy(bytes, padded.begin());
    size_t done = 0;
    do {
      uint8_t* found = nullptr;
      int found_size = 0;
      const int used = av_parser_parse2(parser_.get(), codec_.get(), &found, &found_size,
                                        &padded[done], static_cast<int>(bytes.size() - done),
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (found_size > 0) DecodePacket({found, static_cast<size_t>(found_size)}, samples);
      // Neither bytes used nor a frame found means no progress, and going on would loop forever.
      if (used < 0 || (used == 0 && found_size == 0)) return;
      done += static_cast<size_t>(used);
    } while (done < bytes.size());
  }

  void DecodePacket(std::span<const uint8_t> bytes, std::vector<int16_t>& samples) {
    if (av_new_packet(packet_.get(), static_cast<int>(bytes.size())) < 0) return;
    // The packet has its own padded memory, so the bytes need to last only for this call.
    std::ranges::copy(bytes, packet_->data);
    if (avcodec_send_packet(codec_.get(), packet_.get()) >= 0) Receive(samples);
    av_packet_unref(packet_.get());
  }

  // A stream may have other channels than its header says.
  void Receive(std::vector<int16_t>& samples) {
    while (avcodec_receive_frame(codec_.get(), frame_.get()) >= 0) {
      const int last_channel = frame_->ch_layout.nb_channels - 1;
      for (int i = 0; i < frame_->nb_samples && last_channel >= 0; ++i) {
        for (int channel = 0; channel < channels_; ++channel) {
          // Missing channels repeat the last one, so a mono frame fills both sides of a stereo
          // format. Surplus channels are dropped.
          samples.push_back(SampleAt(*frame_, std::min(channel, last_channel), i));
        }
      }
    }
  }

  Owned<AVCodecContext> codec_;
  Owned<AVPacket> packet_{av_packet_alloc()};
  Owned<AVFrame> frame_{av_frame_alloc()};
  std::unique_ptr<AVCodecParserContext, void (*)(AVCodecParserContext*)> parser_{nullptr,
                                                                                 av_parser_close};
  int channels_ = 0;
  size_t block_size_ = 0;
  uint32_t frames_per_block_ = 0;
};

}  // namespace

WaveDecoder* PimoraOpenWaveDecoder(const CompressedWaveFormat& format) {
  av_log_set_level(AV_LOG_QUIET);
  auto decoder = std::make_unique<FfmpegWaveDecoder>();
  // On success the caller owns the decoder.
  return decoder->Start(format) ? decoder.release() : nullptr;
}

}  // namespace pimora::platform
