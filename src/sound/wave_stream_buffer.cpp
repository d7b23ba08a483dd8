/*
 * Keeps a source's format, gain and link to its device, and converts between milliseconds, samples
 * and bytes. The byte conversions rest on a Density, so PCM and compressed data share the same
 * formulas. Replacing or clearing the format first takes the source off its device, so no buffer
 * is playing while the format changes.
 */
#include "sound/wave_stream_buffer.h"

#include <algorithm>
#include <limits>

#include "platform/audio/wave_decoder.h"
#include "sound/device/wave_out_device.h"
#include "sound/mixer/mixing_channel.h"

namespace pimora {
namespace {

// So many bytes hold so many samples. With blocks of varying length that is a mean.
// Both are 0 when that is unknown.
struct Density {
  uint64_t bytes = 0;
  uint64_t samples = 0;
  uint32_t block_size = 0;
};

Density DensityOf(const SoundFormat& format) {
  if (!format.IsPlayable()) return {};
  if (format.IsPcm()) {
    // 16-bit stereo gives 16 * 2 / 8 = 4 bytes for one sample of each channel.
    const uint32_t frame_size = format.bits_per_sample * format.channel_count / 8u;
    return {frame_size, 1, frame_size};
  }
  // For compressed formats each conversion opens a decoder just to learn the block length, so it
  // is costly in a tight loop.
  const auto decoder = format.OpenDecoder();
  if (!decoder) return {};
  // Blocks vary in length here, so one second's bytes and samples serve as the mean.
  if (decoder->FramesPerBlock() == 0) {
    return {format.byte_rate, format.sample_rate, format.block_size};
  }
  return {format.block_size, decoder->FramesPerBlock(), format.block_size};
}

uint32_t Saturate(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

EWaveStreamBuffer::EWaveStreamBuffer() = default;

EWaveStreamBuffer::~EWaveStreamBuffer() { LeaveDevice(); }

ZAMError EWaveStreamBuffer::SetFormat(const SoundFormat& format) {
  SoundFormat copy = format;  // It may be the one that is about to be cleared.
  ClearFormat();
  if (!copy.IsPlayable()) return zamErrInvalidParam;

  // Files get the redundant fields of PCM wrong.
  if (copy.IsPcm()) {
    copy = WaveFormat::Pcm(copy.channel_count, copy.sample_rate, copy.bits_per_sample);
  }
  format_ = std::move(copy);
  return zamErrSuccess;
}

void EWaveStreamBuffer::ClearFormat() {
  DropMixingChannel();
  format_.reset();
}

void EWaveStreamBuffer::LeaveDevice() {
  if (EWaveOutDevice* device = playing_on_) device->StopStream(*this).Ignore();
}

void EWaveStreamBuffer::DropMixingChannel() {
  // The device must have let go of the source before the channel is destroyed.
  LeaveDevice();
  channel_.reset();
}

void EWaveStreamBuffer::StoreGain(StereoGain gain) {
  gain_[0] = gain[0];
  gain_[1] = gain[1];
}

uint32_t EWaveStreamBuffer::MillisecondsToSamples(const WaveFormat& format, uint32_t milliseconds) {
  // The product needs 64 bits: 100000 ms at 44100 Hz is 4410000000 before the division.
  return Saturate(uint64_t{milliseconds} * format.sample_rate / 1000);
}

uint32_t EWaveStreamBuffer::SamplesToMilliseconds(const WaveFormat& format, uint64_t samples) {
  return format.sample_rate == 0 ? 0 : Saturate(samples * 1000 / format.sample_rate);
}

uint32_t EWaveStreamBuffer::SamplesToBytes(const SoundFormat& format, uint32_t samples) {
  const Density density = DensityOf(format);
  if (density.samples == 0) return 0;
  const uint64_t bytes = samples * density.bytes / density.samples;
  // Rounds down to whole blocks. With 500 samples in 256 bytes, 1200 samples come to 614 bytes and
  // so to 512.
  return Saturate(bytes - bytes % density.block_size);
}

uint32_t EWaveStreamBuffer::BytesToSamples(const SoundFormat& format, uint32_t bytes) {
  const Density density = DensityOf(format);
  if (density.bytes == 0) return 0;
  // An incomplete last block yields no samples: with 500 samples in 256 bytes, 600 bytes count as
  // 512 and give 1000. A mean density skips this, as its byte count is not a block.
  if (density.bytes == density.block_size) bytes -= bytes % density.block_size;
  return Saturate(bytes * density.samples / density.bytes);
}

uint32_t EWaveStreamBuffer::MillisecondsToSamples(uint32_t milliseconds) const {
  return format_ ? MillisecondsToSamples(*format_, milliseconds) : 0;
}

uint32_t EWaveStreamBuffer::SamplesToMilliseconds(uint64_t samples) const {
  return format_ ? SamplesToMilliseconds(*format_, samples) : 0;
}

uint32_t EWaveStreamBuffer::SamplesToBytes(uint32_t samples) const {
  return format_ ? SamplesToBytes(*format_, samples) : 0;
}

uint32_t EWaveStreamBuffer::BytesToSamples(uint32_t bytes) const {
  return format_ ? BytesToSamples(*format_, bytes) : 0;
}

}  // namespace pimora
