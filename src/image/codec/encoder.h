// Turns pixels into coded frames (see payload.h). An encoder is set up once from the image
// information that goes into the file and then codes any number of frames of that size.
//
// It keeps no pictures. For a difference frame the caller first turns the frame into a residual, by
// EstimateMotion() or by one of the whole-frame operations, and then codes that.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "base/object.h"
#include "image/codec/encoder_input.h"
#include "image/codec/encoder_parameters.h"
#include "image/codec/image_info.h"
#include "image/codec/motion_estimation.h"

namespace pimora {

class TOVAKEncodeContext;

class TOVAKEncoder : public ZAMObject {
  ZAM_CLASS(TOVAKEncoder, ZAMObject);

  using PARAMETER = TOVAKEncodeParameters;

  // Flags of EncodeImage. The last two shorten the lossless search, and together skip it.
  static constexpr uint32_t kDifferenceFrame = 0x02;
  static constexpr uint32_t kNoMotionSearch = 0x04;  // For the animation writer.
  static constexpr uint32_t kShortSearch = 0x10;
  static constexpr uint32_t kShorterSearch = 0x20;

  // Fills the parameters and the header's codec fields; 0 is the best quality and 6 the smallest.
  static ZAMError ApplyPreset(int index, PARAMETER& parameters, YAVImageInfoHeader& info);

  virtual ZAMError Initialize(const YAVImageInfoHeader& info);
  virtual void Delete();

  void SetParameters(const PARAMETER& parameters) { parameters_ = parameters; }

  // Writes one frame and flushes the context.
  virtual ZAMError EncodeImage(const PIXImageBuffer& image, TOVAKEncodeContext& context,
                               uint32_t flags = 0);

  // Chooses a prediction for every macroblock, for the next difference frame to record, and
  // replaces the frame's pixels by the residual. `change` says how badly the worst macroblock is
  // predicted. All images have the header's size and one depth, 24 or 32 bits.
  ZAMError EstimateMotion(const PIXImageBuffer& frame, const PIXImageBuffer& earlier,
                          int32_t& change, const PIXImageBuffer* later = nullptr);
  void ResetMotion() { motion_ = {}; }

  // Tells readers that no frame builds on the next difference frame, and that it waits for the
  // reference after it. EstimateMotion() with a later reference does this itself.
  void MarkBidirectional() { motion_.bidirectional = true; }

 protected:
  // Called after each block or macroblock. A failure ends the frame and becomes its result.
  virtual ZAMError OnEncodedBlock(int line, int column);

  // Null for pixels that cannot be read.
  virtual InputRoutine GetInputRoutine(uint32_t format, int bits_per_pixel, uint32_t flags);

 private:
  // Nothing unless the image has the header's size.
  std::optional<FrameView> InCodedOrder(const PIXImageBuffer& image) const;

  std::optional<YAVImageInfoHeader> info_;
  PARAMETER parameters_;
  MotionTables motion_;
};

}  // namespace pimora
