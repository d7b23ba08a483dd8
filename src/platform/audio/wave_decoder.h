// Decodes the compressed formats of WAVE files to 16-bit PCM of the same channels and rate.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pimora::platform {

// The fields of a format chunk.
struct CompressedWaveFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t byte_rate = 0;
  uint16_t block_size = 0;
  uint16_t bits_per_sample = 0;
  std::span<const uint8_t> codec_data;
};

class WaveDecoder {
 public:
  // Null for a format that cannot be decoded.
  static std::unique_ptr<WaveDecoder> Open(const CompressedWaveFormat& format);
  virtual ~WaveDecoder() = default;

  // 0 when blocks vary.
  virtual uint32_t FramesPerBlock() const = 0;

  // Takes whole blocks and appends their samples, of which the codec may hold some back. Damaged
  // blocks give none.
  virtual void Decode(std::span<const uint8_t> blocks, std::vector<int16_t>& samples) = 0;
  // Appends what was held back, and is then ready for unrelated data.
  virtual void Finish(std::vector<int16_t>& samples) = 0;
};

// Exported by the media module.
extern "C" WaveDecoder* PimoraOpenWaveDecoder(const CompressedWaveFormat& format);

}  // namespace pimora::platform
