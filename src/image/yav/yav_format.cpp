/*
 * Reads and writes the file header as five 32-bit values; both methods must keep the same order,
 * since that order is the stored layout.
 */
#include "image/yav/yav_format.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"

namespace pimora {

void YAVFileHeader::Read(BinaryReader& in) {
  version = in.ReadU32();
  contents = in.ReadU32();
  key_frame_interval = in.ReadU32();
  frame_count = in.ReadU32();
  total_time = in.ReadU32();
}

void YAVFileHeader::Write(BinaryWriter& out) const {
  out.WriteU32(version);
  out.WriteU32(contents);
  out.WriteU32(key_frame_interval);
  out.WriteU32(frame_count);
  out.WriteU32(total_time);
}

}  // namespace pimora
