/*
 * Connects FFmpeg's demuxers, muxers and decoders to a MediaStream. A Container hands the library
 * callbacks that find their way back through a plain pointer to the object, so it must stay in
 * place while the library uses it. A StreamDecoder pulls packets out of a Container opened for
 * reading and feeds those of one stream to a decoder. Its Open must succeed before Next, which
 * then yields a frame per call until the end or a failure.
 */
#include "platform/modules/media/container.h"

#include <cstdio>
#include <span>

namespace pimora::platform {

int Container::Read(void* self, uint8_t* buffer, int size) {
  const size_t count = static_cast<Container*>(self)->stream_.Read(buffer, size);
  // FFmpeg expects the end of the data as AVERROR_EOF, not as a count of zero.
  return count > 0 ? static_cast<int>(count) : AVERROR_EOF;
}

int Container::Write(void* self, uint8_t* buffer, int size) {
  return static_cast<Container*>(self)->stream_.Write(buffer, size) ? size : AVERROR(EIO);
}

// The library turns relative seeks into absolute ones, and asks for the size before it tries to
// seek from the end.
int64_t Container::Seek(void* self, int64_t offset, int origin) {
  MediaStream& stream = static_cast<Container*>(self)->stream_;
  const auto length = static_cast<int64_t>(stream.Length());
  // A question about the size must leave the position alone, so it is answered before any seek.
  if (origin & AVSEEK_SIZE) return length;
  // AVSEEK_FORCE is a mere hint and is masked out. An offset equal to the length is valid: it is
  // the position just after the last byte.
  const bool valid = (origin & ~AVSEEK_FORCE) == SEEK_SET && offset >= 0 && offset <= length;
  return valid && stream.SeekTo(offset) ? offset : AVERROR(EIO);
}

bool Container::CreateIo(bool writing) {
  constexpr int kBufferSize = 0x10000;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  if (!buffer) return false;
  io_.reset(avio_alloc_context(buffer, kBufferSize, writing, this, Read, Write, Seek));
  // Until the context exists, nothing else owns the buffer. Afterwards FfmpegDeleter frees both.
  if (!io_) av_free(buffer);
  return io_ != nullptr;
}

bool Container::OpenForReading(const char* formats) {
  AVFormatContext* context = CreateIo(/*writing=*/false) ? avformat_alloc_context() : nullptr;
  if (!context) return false;
  context->pb = io_.get();
  context->format_whitelist = av_strdup(formats);
  // A failure frees the context.
  if (avformat_open_input(&context, "", nullptr, nullptr) < 0) return false;
  context_.reset(context);
  return true;
}

bool Container::OpenForWriting(const char* format) {
  AVFormatContext* context = nullptr;
  if (!CreateIo(/*writing=*/true)) return false;
  if (avformat_alloc_output_context2(&context, nullptr, format, nullptr) < 0) return false;
  context_.reset(context);
  context->pb = io_.get();
  context->flags |= AVFMT_FLAG_BITEXACT;  // Keeps the library's name and version out of the file.
  return true;
}

AVStream* Container::FirstStream(AVMediaType type) const {
  for (AVStream* stream : std::span(context_->streams, context_->nb_streams)) {
    if (stream->codecpar->codec_type == type) return stream;
  }
  return nullptr;
}

bool StreamDecoder::Open(const AVStream& stream) {
  constexpr int64_t kMostPixels = int64_t{1} << 26;
  const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
  if (!decoder || !packet_) return false;
  stream_index_ = stream.index;
  codec_.reset(avcodec_alloc_context3(decoder));
  if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream.codecpar) < 0) return false;
  codec_->pkt_timebase = stream.time_base;
  // The decoder refuses frames above 2^26 pixels, which is 8192 by 8192.
  codec_->max_pixels = kMostPixels;
  return avcodec_open2(codec_.get(), decoder, nullptr) >= 0;
}

StreamDecoder::Result StreamDecoder::Next(Container& container, AVFrame& frame) {
  for (;;) {
    // Frames are asked for before packets, because one packet may yield several. Only EAGAIN means
    // that the decoder wants more input.
    const int received = avcodec_receive_frame(codec_.get(), &frame);
    if (received >= 0) return Result::kFrame;
    if (received == AVERROR_EOF) return Result::kEnd;
    if (received != AVERROR(EAGAIN)) return Result::kFailed;

    av_packet_unref(packet_.get());
    const int read = av_read_frame(container.get(), packet_.get());
    if (read < 0 && read != AVERROR_EOF) return Result::kFailed;
    // A packet without data would tell the decoder that the stream has ended, so it is skipped
    // like those of other streams.
    if (read >= 0 && (packet_->stream_index != stream_index_ || packet_->size == 0)) continue;
    // At the end, no packet makes the decoder give up the frames that it holds back.
    if (avcodec_send_packet(codec_.get(), read < 0 ? nullptr : packet_.get()) < 0) {
      return Result::kFailed;
    }
  }
}

}  // namespace pimora::platform
