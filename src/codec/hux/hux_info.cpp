#include "codec/hux/hux_info.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"

namespace pimora {

void HUXSoundInfoHeader::Read(BinaryReader& in) {
  version = in.ReadU32();
  transformation = in.ReadU32();
  architecture = in.ReadI32();
  channel_count = in.ReadU32();
  sample_rate = in.ReadU32();
  reserved = in.ReadU32();
  subband_degree = in.ReadU32();
  sample_count = in.ReadU32();
  lapped_degree = in.ReadU32();
  bits_per_sample = in.ReadU32();
}

void HUXSoundInfoHeader::Write(BinaryWriter& out) const {
  out.WriteU32(version);
  out.WriteU32(transformation);
  out.WriteI32(architecture);
  out.WriteU32(channel_count);
  out.WriteU32(sample_rate);
  out.WriteU32(reserved);
  out.WriteU32(subband_degree);
  out.WriteU32(sample_count);
  out.WriteU32(lapped_degree);
  out.WriteU32(bits_per_sample);
}

bool HUXSoundInfoHeader::IsSupported() const {
  if (channel_count != 1 && channel_count != 2) return false;
  if (transformation == kLossless) {
    return architecture == kHuffmanCoder && (bits_per_sample == 8 || bits_per_sample == 16);
  }
  return (transformation == kLossy || transformation == kLossyRotatedStereo) &&
         (architecture == kGammaCoder || architecture == kHuffmanCoder ||
          architecture == kArithmeticCoder) &&
         bits_per_sample == 16 && subband_degree >= 8 && subband_degree <= 12 && lapped_degree == 1;
}

void HUXBlockHeader::Read(BinaryReader& in) {
  version = in.ReadU8();
  flags = in.ReadU8();
  reserved = in.ReadU16();
  sample_count = in.ReadU32();
}

void HUXBlockHeader::Write(BinaryWriter& out) const {
  out.WriteU8(version);
  out.WriteU8(flags);
  out.WriteU16(reserved);
  out.WriteU32(sample_count);
}

ZAMError HUXEncodeParameters::SetPreset(uint32_t index, HUXSoundInfoHeader& info) {
  struct Preset {
    int32_t quality_in_256ths;
    int32_t pivot_code;
    int32_t transient_threshold;
    uint32_t subband_degree;
    bool rotates_stereo;
  };
  static constexpr Preset kPresets[kPresetCount] = {
      {256, 0, 2, 9, false}, {140, 0, 2, 10, false}, {108, 0, 2, 10, true},
      {95, 1, 2, 10, true},  {85, 1, 2, 10, true},   {75, 1, 2, 10, true},
      {57, 2, 4, 11, true},  {49, 2, 6, 11, true},   {42, 2, 8, 12, true},
  };
  if (index >= kPresetCount) return zamErrInvalidParam;
  const Preset& preset = kPresets[index];

  SetDefaults();
  Quality = preset.quality_in_256ths / 256.0;
  PivotWeightCode = preset.pivot_code;
  TransientThreshold = preset.transient_threshold;

  info.version = HUXSoundInfoHeader::kVersion;
  info.transformation = preset.rotates_stereo && info.channel_count == 2
                            ? HUXSoundInfoHeader::kLossyRotatedStereo
                            : HUXSoundInfoHeader::kLossy;
  info.architecture = HUXSoundInfoHeader::kGammaCoder;
  info.subband_degree = preset.subband_degree;
  info.lapped_degree = 1;
  return zamErrSuccess;
}

}  // namespace pimora
