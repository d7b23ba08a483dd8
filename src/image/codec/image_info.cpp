/*
 * Moves the image header between its stored form and memory, and decides which headers the codec
 * accepts. Read takes the values as they come, so IsSupported has to be asked before they are used
 * for sizes or allocation.
 */
#include "image/codec/image_info.h"

#include <cstdlib>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "image/image_buffer.h"

namespace pimora {
namespace {

bool HasAcceptableSize(const YAVImageInfoHeader& info) {
  // Widened first, because the absolute value of the smallest 32-bit height does not fit in 32
  // bits.
  const int64_t lines = std::abs(int64_t{info.height});
  return info.width > 0 && info.width <= YAVImageInfoHeader::kMaxSide && lines > 0 &&
         lines <= YAVImageInfoHeader::kMaxSide &&
         info.width * lines <= YAVImageInfoHeader::kMaxPixels;
}

}  // namespace

// The order of the fields is the stored layout and must match Write. The 17 words of 4 bytes make
// up kStoredSize, 68.
void YAVImageInfoHeader::Read(BinaryReader& in) {
  version = in.ReadU32();
  transformation = in.ReadU32();
  architecture = in.ReadI32();
  format = in.ReadU32();
  width = in.ReadI32();
  height = in.ReadI32();
  bits_per_pixel = in.ReadU32();
  transparent_index = in.ReadU32();
  sampling = in.ReadU32();
  for (uint32_t& word : reserved_before_degree) word = in.ReadU32();
  blocking_degree = in.ReadU32();
  for (uint32_t& word : reserved_after_degree) word = in.ReadU32();
}

void YAVImageInfoHeader::Write(BinaryWriter& out) const {
  out.WriteU32(version);
  out.WriteU32(transformation);
  out.WriteI32(architecture);
  out.WriteU32(format);
  out.WriteI32(width);
  out.WriteI32(height);
  out.WriteU32(bits_per_pixel);
  out.WriteU32(transparent_index);
  out.WriteU32(sampling);
  for (const uint32_t word : reserved_before_degree) out.WriteU32(word);
  out.WriteU32(blocking_degree);
  for (const uint32_t word : reserved_after_degree) out.WriteU32(word);
}

bool YAVImageInfoHeader::IsSupported() const {
  if (ChannelCount() == 0 || !HasAcceptableSize(*this)) return false;
  if (IsLossy()) {
    // Degree 3 means blocks of 8x8, the only size the transforms handle.
    return blocking_degree == 3 && (sampling == kSampling444 || sampling == kSampling411);
  }
  const bool known_coder = architecture == kGammaCoder || architecture == kHuffmanCoder ||
                           architecture == kArithmeticCoder;
  const bool known_version = version == kVersionStandard || version == kVersionAdaptive;
  return IsLossless() && known_coder && known_version && blocking_degree >= 1 &&
         blocking_degree <= kMaxBlockingDegree;
}

int YAVImageInfoHeader::ChannelCount() const {
  const uint32_t type = format & kImageModelMask;
  if (type == kImageGrey) return 1;
  if (type != kImageRgb) return 0;
  // At up to 8 bits a pixel is a single value, so it is coded as one plane despite the RGB type.
  if (bits_per_pixel <= 8) return 1;
  return (format & kImageAlpha) ? 4 : 3;
}

}  // namespace pimora
