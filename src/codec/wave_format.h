// How uncompressed sound is laid out, with the fields of a WAVE file's format chunk.
#pragma once

#include <cstdint>

namespace pimora {

struct WaveFormat {
  static constexpr uint16_t kPcm = 1;

  static constexpr WaveFormat Pcm(uint32_t channels, uint32_t sample_rate, uint32_t bits) {
    const uint32_t block_size = bits * channels / 8;
    return {.format_tag = kPcm,
            .channel_count = static_cast<uint16_t>(channels),
            .sample_rate = sample_rate,
            .byte_rate = sample_rate * block_size,
            .block_size = static_cast<uint16_t>(block_size),
            .bits_per_sample = static_cast<uint16_t>(bits)};
  }

  uint16_t format_tag = 0;
  uint16_t channel_count = 0;
  uint32_t sample_rate = 0;
  uint32_t byte_rate = 0;
  uint16_t block_size = 0;  // The bytes of one sample of every channel.
  uint16_t bits_per_sample = 0;

  friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

}  // namespace pimora
