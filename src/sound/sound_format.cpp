/*
 * Reads and writes the format chunk of a WAVE file, decides whether a format can be played, and
 * opens the platform's decoder for it. FromChunk and ToChunk go through the fields in the same
 * order, so they must change together.
 */
#include "sound/sound_format.h"

#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "platform/audio/wave_decoder.h"

namespace pimora {

SoundFormat SoundFormat::FromChunk(std::span<const uint8_t> chunk) {
  BinaryReader in(chunk);
  SoundFormat format;
  format.format_tag = in.ReadU16();
  format.channel_count = in.ReadU16();
  format.sample_rate = in.ReadU32();
  format.byte_rate = in.ReadU32();
  format.block_size = in.ReadU16();
  format.bits_per_sample = in.ReadU16();
  // A PCM chunk of 16 bytes ends before this field, so the size is then read as zero.
  const uint16_t codec_data_size = in.ReadU16();
  if (!format.IsPcm()) {
    // A declared size beyond the chunk is cut down: 50 declared with 32 left reads 32.
    format.codec_data = in.ReadBlock(std::min<uint64_t>(codec_data_size, in.Remaining()));
  }
  return format;
}

std::vector<uint8_t> SoundFormat::ToChunk() const {
  std::vector<uint8_t> chunk;
  BinaryWriter out(chunk);
  out.WriteU16(format_tag);
  out.WriteU16(channel_count);
  out.WriteU32(sample_rate);
  out.WriteU32(byte_rate);
  out.WriteU16(block_size);
  out.WriteU16(bits_per_sample);
  out.WriteU16(static_cast<uint16_t>(codec_data.size()));
  out.WriteBytes(codec_data);
  return chunk;
}

bool SoundFormat::IsPlayable() const {
  if (channel_count != 1 && channel_count != 2) return false;
  if (sample_rate == 0 || sample_rate > kMaxSampleRate) return false;
  // Compressed data needs a block size because the conversions between bytes and samples take a
  // remainder by it.
  return IsPcm() ? bits_per_sample == 8 || bits_per_sample == 16 : block_size != 0;
}

std::unique_ptr<platform::WaveDecoder> SoundFormat::OpenDecoder() const {
  return platform::WaveDecoder::Open({.tag = format_tag,
                                      .channels = channel_count,
                                      .sample_rate = sample_rate,
                                      .byte_rate = byte_rate,
                                      .block_size = block_size,
                                      .bits_per_sample = bits_per_sample,
                                      .codec_data = codec_data});
}

}  // namespace pimora
