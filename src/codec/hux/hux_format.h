// What the HUX decoder and encoder agree on.
//
// A lossless block holds each channel's differences (second differences for 16 bits) as byte
// planes.
//
// A lossy block is cut into sub-blocks of 2^N samples, and each of those into 1, 2, 4 or 8
// divisions, coded by one lapped cosine transform each. A run of sub-blocks that are divided alike
// is a segment. Its first division is a lead-in, which only primes the overlap, and an extra
// lead-out yields its last samples; the two store half their coefficients each, so a block has as
// many coefficients as padded samples. Blocks share nothing but the entropy models.
//
// Channels are coded in groups: each by itself, or both together with rotation stereo. A block is
//
//   a 0 bit
//   for each sub-block and group: its division degree (2 bits), then the codes of each transform
//     that this causes: [angles (2 or 4 bits, stereo only)] weights (32 bits) step (16 bits)
//   the codes of each group's last lead-out
//   a 0 bit
//   the coefficients, in the order of their transforms
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/hux/hux_info.h"
#include "codec/transform/lapped_transform.h"

namespace pimora::hux {

inline constexpr int kMinDegree = 6;
inline constexpr int kMaxDegree = 12;

inline constexpr int kDivisionDegreeBits = 2;
inline constexpr int kWeightCodeBits = 32;
inline constexpr int kStepCodeBits = 16;
inline constexpr int kAngleBits = 2;

// A weight code has a field for each band but the last, and the pivot code above them.
inline constexpr int kBandCount = 7;
inline constexpr int kBandFieldBits = 5;
inline constexpr int kBandFieldBias = 15;
inline constexpr int kPivotCodeShift = 30;

enum class DivisionKind : uint8_t { kLeadIn, kFull, kLeadOut };

// The measures of one lossy block.
struct BlockLayout {
  BlockLayout(const HUXSoundInfoHeader& info, uint32_t sample_count);

  size_t CoefficientCount() const { return RowLength() * RowCount(); }
  // Under the Huffman coder the coefficients are a table that is stored column by column.
  size_t RowLength() const { return group_width * sub_block_length; }
  size_t RowCount() const { return group_count * sub_block_count; }

  int degree;
  size_t sub_block_length;
  size_t sub_block_count;
  size_t group_width;  // Channels in a group.
  size_t group_count;
};

// The bands double in width: 1/64 of the spectrum twice, then 1/32 up to 1/2.
inline size_t BandStart(int band, int degree) {
  return band == 0 ? 0 : size_t{1} << (degree - kBandCount + band);
}

// The weight of each of 2^degree coefficients, before the last is replaced by the step.
void ExpandWeights(uint32_t weight_code, int degree, float* weights);

// A stereo angle counts sixteenths of a turn.
PlaneRotation AngleRotation(int angle);

const RotationTable& RotationTableFor(int degree);

// A small word of either sign gets a high byte of 0.
inline uint8_t HighPlaneByte(uint16_t word) {
  return static_cast<uint8_t>((word >> 8) ^ (static_cast<int8_t>(word) >> 7));
}
inline uint16_t JoinPlaneBytes(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>((high << 8) ^ static_cast<int8_t>(low));
}

}  // namespace pimora::hux
