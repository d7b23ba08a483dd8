// Decodes the blocks of a HUX stream (see hux_format.h) in order, from any key block on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "codec/hux/hux_format.h"
#include "codec/hux/sound_coder.h"

namespace pimora {

class HUXDecoder : public SoundBlockDecoder {
  ZAM_CLASS(HUXDecoder, ZAMObject);

  ZAMError Initialize(const HUXSoundInfoHeader& info) override;
  virtual void Delete();
  // `samples` has room for the block, aligned for its samples. After a failure only a key block
  // can follow.
  ZAMError DecodeSound(TOVAKDecodeContext& context, const HUXBlockHeader& block,
                       void* samples) override;

 private:
  struct Division {
    hux::DivisionKind kind;
    uint8_t first_channel;
    uint8_t degree;
    uint8_t angles;
    uint16_t step;
    uint32_t weight_code;
  };

  struct Channel {
    std::vector<float> spectrum;
    std::vector<float> overlap;
    size_t samples_done = 0;
  };

  // All of it is reused from block to block.
  struct Buffers {
    std::vector<uint8_t> planes;
    std::vector<int16_t> coefficients;
    std::vector<Division> divisions;
    std::array<Channel, 2> channels;
    std::vector<float> factors;
    std::vector<float> lapped;
    std::vector<float> work;
    std::vector<float> output;
  };

  bool ReadPlanes(TOVAKDecodeContext& context, const HUXBlockHeader& block, size_t size);
  bool DecodeLossless8(TOVAKDecodeContext& context, const HUXBlockHeader& block, uint8_t* samples);
  bool DecodeLossless16(TOVAKDecodeContext& context, const HUXBlockHeader& block, int16_t* samples);

  bool DecodeLossy(TOVAKDecodeContext& context, const HUXBlockHeader& block, int16_t* samples);
  bool ReadDivisions(TOVAKDecodeContext& context, const hux::BlockLayout& layout);
  bool ReadCoefficients(TOVAKDecodeContext& context, const HUXBlockHeader& block,
                        const hux::BlockLayout& layout);
  const int16_t* Dequantize(const Division& division, size_t width, const int16_t* coefficients);
  void UndoStereoRotation(const Division& division);
  void Synthesize(const Division& division, size_t channel_index, uint32_t sample_count,
                  int16_t* samples);

  std::optional<HUXSoundInfoHeader> info_;
  bool models_ready_ = false;
  Buffers buffers_;
};

}  // namespace pimora
