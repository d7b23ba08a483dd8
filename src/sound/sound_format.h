// The layout of a source's data: PCM, or any compressed format that a WAVE file can name.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/wave_format.h"

namespace pimora {

namespace platform {
class WaveDecoder;
}

struct SoundFormat : WaveFormat {
  static constexpr uint32_t kMaxSampleRate = 1 << 22;

  SoundFormat() = default;
  SoundFormat(const WaveFormat& format) : WaveFormat(format) {}

  // From a WAVE file's format chunk. What a short chunk lacks counts as zero.
  static SoundFormat FromChunk(std::span<const uint8_t> chunk);
  // 18 bytes, then the codec's data.
  std::vector<uint8_t> ToChunk() const;

  bool IsPcm() const { return format_tag == kPcm; }
  // Mono or stereo at a sane rate, and PCM only of 8 or 16 bits.
  bool IsPlayable() const;
  // Decodes to 16-bit PCM of the same channels and rate. Null when there is no such codec.
  std::unique_ptr<platform::WaveDecoder> OpenDecoder() const;

  std::vector<uint8_t> codec_data;
};

}  // namespace pimora
