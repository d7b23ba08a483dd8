/*
 * Turns pixel buffers into the headers and frame records of YAV files, and passes decoding
 * progress on to a holder's callback. DescribeLossless() fills a whole header and MakeLossy() then
 * overwrites part of it, so the second must follow the first. The header and WriteYAVFrame() have
 * to be given the same kSaveRowsAsTheyLie flag: with it the height is negated and the rows are not
 * flipped, without it the reverse.
 */
#include "image/holder/yav_coding.h"

#include "image/yav/animation_writer.h"

namespace pimora {
namespace {

int32_t ArchitectureOf(ImageCoder coder) {
  if (coder == ImageCoder::kGamma) return YAVImageInfoHeader::kGammaCoder;
  // Any coder other than gamma and Huffman counts as arithmetic.
  return coder == ImageCoder::kHuffman ? YAVImageInfoHeader::kHuffmanCoder
                                       : YAVImageInfoHeader::kArithmeticCoder;
}

}  // namespace

ZAMError ProgressDecoder::OnDecodedBlock(int line, int column) {
  if (!progress_) return zamErrSuccess;
  const auto done = static_cast<uint32_t>(line * GetBlocksPerLine() + column + 1);
  const auto total = static_cast<uint32_t>(GetBlocksPerLine() * GetBlockLines());
  return progress_(holder_, done, total) ? zamErrAborted : zamErrSuccess;
}

YAVImageInfoHeader DescribeLossless(const PIXImageBuffer& image, ImageCoder coder, uint32_t flags) {
  return {
      .version = coder == ImageCoder::kGamma ? YAVImageInfoHeader::kVersionStandard
                                             : YAVImageInfoHeader::kVersionAdaptive,
      .transformation = YAVImageInfoHeader::kLossless,
      .architecture = ArchitectureOf(coder),
      .format = image.format,
      .width = FrameView::WholeLines(image).width,
      .height = (flags & PIXImage::kSaveRowsAsTheyLie) ? -image.height : image.height,
      .bits_per_pixel = static_cast<uint32_t>(image.bits_per_pixel),
      .transparent_index = image.transparent_index,
      .blocking_degree = 3,
  };
}

void MakeLossy(YAVImageInfoHeader& info, uint32_t transformation) {
  info.transformation = transformation;
  info.architecture = YAVImageInfoHeader::kGammaCoder;
  info.sampling = YAVImageInfoHeader::kSampling411;
}

ZAMError WriteYAVFrame(YAVAnimationWriter& writer, const PIXImageBuffer& frame, uint32_t flags) {
  // The flag alone is not enough, since a header may carry it with an empty palette.
  if ((frame.format & kImagePalette) && !frame.palette.empty()) {
    RETURN_IF_ERROR(writer.WritePalette(frame.palette));
  }
  // A header of its own is flipped, because other threads may be drawing from the frame. It has to
  // be a full one, or the second half of a stereo pair would be out of its reach.
  const ImageRef rows = CreateImageBufferReference(frame, nullptr, kCreateSharedPixels);
  if (!rows) return zamErrGeneral;
  if (!(flags & PIXImage::kSaveRowsAsTheyLie)) FlipImageBuffer(*rows);
  return writer.WriteFrame(*rows, flags);
}

}  // namespace pimora
