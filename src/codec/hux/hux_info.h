// The records that describe a HUX sound stream. The files that carry sound, the players and the
// codec itself all share them.
#pragma once

#include <cstdint>

namespace pimora {

class BinaryReader;
class BinaryWriter;

// Once in a file's header.
struct HUXSoundInfoHeader {
  static constexpr uint32_t kStoredSize = 40;

  // transformation
  static constexpr uint32_t kLossy = 5;
  static constexpr uint32_t kLossyRotatedStereo = 0x105;
  static constexpr uint32_t kLossless = 0x3020000;

  // architecture
  static constexpr int32_t kGammaCoder = -1;
  static constexpr int32_t kHuffmanCoder = -4;
  static constexpr int32_t kArithmeticCoder = -16;

  uint32_t version = 0;
  uint32_t transformation = 0;
  int32_t architecture = 0;
  uint32_t channel_count = 0;
  uint32_t sample_rate = 0;
  uint32_t reserved = 0;
  uint32_t subband_degree = 0;
  uint32_t sample_count = 0;  // For each channel, in the whole stream.
  uint32_t lapped_degree = 0;
  uint32_t bits_per_sample = 0;

  void Read(BinaryReader& in);
  void Write(BinaryWriter& out) const;

  // The PCM size of one sample of every channel.
  uint32_t BytesPerFrame() const { return bits_per_sample * channel_count / 8; }
};

// Before the coded data of every block.
struct HUXBlockHeader {
  static constexpr uint8_t kKeyBlock = 0x01;  // The models are reset, so decoding can start here.

  uint8_t version = 1;
  uint8_t flags = 0;
  uint16_t reserved = 0;
  uint32_t sample_count = 0;  // For each channel.

  void Read(BinaryReader& in);
  void Write(BinaryWriter& out) const;

  bool IsKeyBlock() const { return flags & kKeyBlock; }
};

// The quality settings of the lossy encoder.
struct HUXEncodeParameters {
  double LowWeight = 4.0;     // Tolerance at the low end of the spectrum.
  double MiddleWeight = 3.0;  // And towards its middle.
  double Quality = 0.5;       // Larger gives smaller steps.
  int32_t PivotWeightCode = 1;
  int32_t TransientThreshold = 2;

  void SetDefaults() { *this = {}; }
};

}  // namespace pimora
