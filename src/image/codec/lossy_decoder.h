// The lossy half of TOVAKDecoder. It works one line of macroblocks at a time: the line's
// coefficient bytes are dequantised and transformed macroblock by macroblock into planes of 16
// rows, which the output routine then turns into pixels. Meanwhile the context can entropy-decode
// the next line on its read-ahead thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/error.h"
#include "codec/entropy/decode_context.h"
#include "image/codec/decoder_output.h"
#include "image/codec/image_info.h"
#include "image/codec/inverse_transform.h"
#include "image/codec/motion_compensation.h"
#include "image/codec/payload.h"

namespace pimora {

class LossyDecoder {
 public:
  // All views are in coded row order.
  struct Frame {
    FrameView destination;
    FrameView earlier;
    FrameView later;
    LossyOutput output = nullptr;
    bool is_difference = false;
    bool fast = false;
  };
  using Progress = std::function<ZAMError(int line, int column)>;

  explicit LossyDecoder(const YAVImageInfoHeader& info);

  // Reads everything before the coefficients.
  ZAMError BeginFrame(const Frame& frame, TOVAKDecodeContext& context);
  ZAMError DecodeMacroblocks(TOVAKDecodeContext& context, const Progress& progress);

  // Of the frame last begun.
  const payload::MacroblockGrid& Grid() const { return grid_; }
  uint8_t FrameFlags() const { return frame_flags_; }
  const uint8_t* Modes() const { return motion_.Modes(); }

 private:
  // Two entries for each plane: one for each row (or column) of its blocks.
  using LappedContext = std::array<std::array<SampleBlock, 2>, payload::kMaxChannels>;

  bool Accepts(const Frame& frame) const;
  ZAMError ReadFrameHeader(TOVAKDecodeContext& context);
  ZAMError ReadQuantisationTables(TOVAKDecodeContext& context);
  ZAMError DecodeLine(int line, const Progress& progress);

  void DequantizeMacroBlock(uint8_t* coefficients, const uint8_t* exponents);
  void InverseDCTMacroBlock();
  void InverseLOTMacroBlock(LappedContext& above);
  void AssembleMacroBlock(int column);
  void WriteLine(int line);

  const YAVImageInfoHeader info_;
  const payload::MacroblockLayout layout_;

  Frame frame_;
  uint8_t frame_flags_ = 0;
  bool lapped_;
  payload::MacroblockGrid grid_;
  TOVAKHuffmanTree table_tree_;
  std::array<std::array<uint8_t, payload::kBlockArea>, 2> tables_{};  // In scan order.
  std::vector<uint8_t> exponents_;  // One for each table of each macroblock.
  MotionCompensation motion_;

  std::vector<uint8_t> coefficients_;  // Of one line.
  std::array<SampleBlock, payload::kMaxBlocksPerMacroblock> blocks_{};
  LappedContext left_context_{};
  std::vector<LappedContext> above_contexts_;

  size_t row_size_;
  std::vector<uint8_t> samples_;
};

}  // namespace pimora
