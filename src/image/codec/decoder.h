// Turns coded frames (see payload.h) into pixels. A decoder is set up once from a file's image
// information and then decodes any number of frames without allocating; every frame carries its own
// tables, so frames can come in any order that their references allow. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.h"
#include "base/object.h"
#include "image/codec/decoder_output.h"
#include "image/codec/image_info.h"

namespace pimora {

class LosslessDecoder;
class LossyDecoder;
class TOVAKDecodeContext;

class TOVAKDecoder : public ZAMObject {
  ZAM_CLASS(TOVAKDecoder, ZAMObject);

  // Flags of DecodeImage.
  static constexpr uint32_t kInvertRowOrder = 0x1;
  static constexpr uint32_t kDifferenceFrame = 0x2;
  static constexpr uint32_t kFast = 0x100;  // Lossy: low frequencies and whole pixels only.
  static constexpr uint32_t kNeverFast = 0x200;
  static constexpr uint32_t kNoSmoothing = 0x400;
  static constexpr uint32_t kAlwaysSmooth = 0x800;       // Into the smoothing target.
  static constexpr uint32_t kOnePixelPerBlock = 0x1000;  // Lossless only.

  TOVAKDecoder();
  ~TOVAKDecoder() override;

  virtual ZAMError Initialize(const YAVImageInfoHeader& info);
  virtual void Delete();

  // Decodes the frame at which the context's input stands. The destination has the header's size;
  // lossless frames are clipped to a smaller one. After a failure it keeps the rows written so far.
  virtual ZAMError DecodeImage(const PIXImageBuffer& destination, TOVAKDecodeContext& context,
                               uint32_t flags = 0);

  // Borrowed. Without an earlier reference a difference frame applies to the destination's pixels.
  void SetReferenceFrames(const PIXImageBuffer* earlier, const PIXImageBuffer* later = nullptr);

  // Borrowed, for one frame. It stays set only when it has received a smoothed copy of that frame,
  // which is then the picture to show.
  void SetSmoothingTarget(const PIXImageBuffer* target) { smoothing_target_ = target; }
  const PIXImageBuffer* GetSmoothingTarget() const { return smoothing_target_; }

  // The grid that OnDecodedBlock counts in, for the frame being decoded.
  int GetBlocksPerLine() const { return blocks_per_line_; }
  int GetBlockLines() const { return block_lines_; }

 protected:
  // Called after each block or macroblock. A failure ends decoding and becomes its result.
  virtual ZAMError OnDecodedBlock(int line, int column);

  // Null for a destination that cannot be written.
  virtual LosslessOutput GetLosslessOutput(uint32_t format, int bits_per_pixel, uint32_t flags);
  virtual LossyOutput GetLossyOutput(uint32_t format, int bits_per_pixel, uint32_t flags);

 private:
  FrameView InCodedOrder(const PIXImageBuffer* image, uint32_t flags) const;
  ZAMError DecodeLossless(const FrameView& destination, TOVAKDecodeContext& context,
                          uint32_t flags);
  ZAMError DecodeLossy(const FrameView& destination, TOVAKDecodeContext& context, uint32_t flags,
                       const PIXImageBuffer* smoothing_target);

  YAVImageInfoHeader info_;
  std::unique_ptr<LosslessDecoder> lossless_;
  std::unique_ptr<LossyDecoder> lossy_;
  int blocks_per_line_ = 0;
  int block_lines_ = 0;

  const PIXImageBuffer* earlier_reference_ = nullptr;
  const PIXImageBuffer* later_reference_ = nullptr;
  const PIXImageBuffer* smoothing_target_ = nullptr;
};

}  // namespace pimora
