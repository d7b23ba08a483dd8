// The records that describe a HUX sound stream. The files that carry sound, the players and the
// codec itself all share them.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace pimora {

class BinaryReader;
class BinaryWriter;

// Once in a file's header.
struct HUXSoundInfoHeader {
  static constexpr uint32_t kStoredSize = 40;

  static constexpr uint32_t kVersion = 0x20300;

  // transformation
  static constexpr uint32_t kLossy = 5;
  static constexpr uint32_t kLossyRotatedStereo = 0x105;
  static constexpr uint32_t kLossless = 0x3020000;

  // architecture
  static constexpr int32_t kGammaCoder = -1;  // Despite its name, the same as the next.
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

  // Whether the codec handles this combination.
  bool IsSupported() const;
};

// Before the coded data of every block.
struct HUXBlockHeader {
  static constexpr uint8_t kKeyBlock = 0x01;  // The models are reset, so decoding can start here.

  // Silence codes into almost nothing, so a block's size cannot bound its length; this does.
  static constexpr uint32_t kMaxSampleCount = 1 << 25;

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

  static constexpr uint32_t kPresetCount = 9;

  void SetDefaults() { *this = {}; }
  // From 0, the best, to the smallest. Also chooses the coding in `info`, by its channel count.
  ZAMError SetPreset(uint32_t index, HUXSoundInfoHeader& info);
};

}  // namespace pimora
