// The lossless half of TOVAKDecoder. It reads block after block, undoes what the block's code says
// was done to it, and hands the restored planes to its caller, who knows where the pixels go.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/error.h"
#include "codec/entropy/decode_context.h"
#include "image/codec/decoder_output.h"
#include "image/codec/image_info.h"

namespace pimora {

class LosslessDecoder {
 public:
  using BlockSink = std::function<ZAMError(int line, int column, const PlanarSamples& block)>;

  explicit LosslessDecoder(const YAVImageInfoHeader& info);

  int Side() const { return side_; }
  int Columns() const { return columns_; }
  int Lines() const { return lines_; }

  ZAMError ReadFrameHeader(TOVAKDecodeContext& context);
  ZAMError DecodeBlocks(TOVAKDecodeContext& context, const BlockSink& sink);

 private:
  bool HasBlockCodes() const { return channels_ >= 3; }

  ZAMError BeginBlocks(TOVAKDecodeContext& context);
  std::optional<uint8_t> ReadBlockCode(TOVAKDecodeContext& context);
  std::optional<uint8_t> BeginBlock(TOVAKDecodeContext& context, size_t index);

  // `side` is an int or, for the usual size, a constant that lets the loops unroll.
  template <class Length>
  void RestoreLosslessBlock(unsigned code, uint8_t* above, Length side);

  const int32_t coder_;
  const int channels_;
  const int side_;
  const int columns_;
  const int lines_;
  const uint8_t implied_code_;  // For images whose blocks have no codes.

  bool codes_up_front_ = false;
  std::vector<uint8_t> codes_;
  TOVAKHuffmanTree code_tree_;
  TOVAKProbModel code_model_;

  std::vector<uint8_t> symbols_;
  std::vector<uint8_t> block_;
  std::vector<uint8_t> left_;   // One value for each row of each plane.
  std::vector<uint8_t> above_;  // One row of each plane for each block column.
};

}  // namespace pimora
