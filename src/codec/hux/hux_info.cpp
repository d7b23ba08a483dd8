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

}  // namespace pimora
