/*
 * Derives the block list of a macroblock and the size of the macroblock grid from the image
 * header.
 */
#include "image/codec/payload.h"

#include "image/codec/image_info.h"
#include "image/image_buffer.h"

namespace pimora::payload {

bool HasCodedAlpha(uint32_t format) { return (format & ~kImageDoubleWidth) == kImageRgba; }

MacroblockLayout::MacroblockLayout(const YAVImageInfoHeader& info) {
  const bool halves_chroma = info.sampling == YAVImageInfoHeader::kSampling411;
  for (int plane = 0; plane < info.ChannelCount(); ++plane) {
    if (halves_chroma && (plane == 1 || plane == 2)) {
      // Halved colour planes make 4 + 1 + 1 = 6 blocks, or 10 with alpha; four full planes fill
      // the array with 16.
      blocks[block_count++] = {.plane = plane, .halved = true};
      continue;
    }
    for (int index = 0; index < 4; ++index) {
      blocks[block_count++] = {.plane = plane, .column = index % 2, .row = index / 2};
    }
  }
}

// A width of 40 gives 3 columns, or 4 when lapped.
MacroblockGrid::MacroblockGrid(const YAVImageInfoHeader& info, bool lapped)
    : columns(DivideRoundingUp(info.width, kMacroblockSide) + (lapped ? 1 : 0)),
      lines(DivideRoundingUp(info.LineCount(), kMacroblockSide) + (lapped ? 1 : 0)) {}

}  // namespace pimora::payload
