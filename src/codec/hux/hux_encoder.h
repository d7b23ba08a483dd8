// Encodes blocks of interleaved PCM as a HUX stream (see hux_format.h). The caller writes each
// block's header itself, and begins with a key block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/hux/hux_format.h"
#include "codec/hux/sound_coder.h"

namespace pimora {

class HUXEncoder : public SoundBlockEncoder {
  ZAM_CLASS(HUXEncoder, ZAMObject);

  // For a lossy stream this also puts the parameters back to their defaults.
  ZAMError Initialize(const HUXSoundInfoHeader& info) override;
  virtual void Delete();
  void SetParameters(const HUXEncodeParameters& parameters) override { parameters_ = parameters; }
  ZAMError EncodeSound(TOVAKEncodeContext& context, const HUXBlockHeader& block,
                       const void* samples) override;

 private:
  struct Channel {
    std::vector<float> samples;  // Of the current sub-block.
    std::vector<float> overlap;
    std::vector<float> spectrum;
  };

  // Channels that are coded together, and the degree of their open segment.
  struct Group {
    std::span<Channel> channels;
    std::optional<int> degree;
  };

  // All of it is reused from block to block.
  struct Buffers {
    std::vector<uint8_t> planes;
    std::vector<int16_t> coefficients;
    std::array<Channel, 2> channels;
    std::vector<float> transformed;
    std::vector<float> work;
    std::vector<float> weights;
  };

  void SplitLossless8(const uint8_t* samples, size_t count);
  void SplitLossless16(const uint8_t* samples, size_t count);
  ZAMError WritePlanes(TOVAKEncodeContext& context);

  ZAMError EncodeLossy(TOVAKEncodeContext& context, const uint8_t* samples, uint32_t count);
  void LoadSubBlock(const uint8_t* samples, size_t count);
  void EncodeSubBlock(TOVAKEncodeContext& context, Group& group);
  void EndSegment(TOVAKEncodeContext& context, const Group& group);
  void EncodeDivision(TOVAKEncodeContext& context, const Group& group, hux::DivisionKind kind,
                      size_t offset, double quality);
  void Analyze(Channel& channel, hux::DivisionKind kind, size_t offset, int degree);
  void RotateStereo(TOVAKEncodeContext& context, hux::DivisionKind kind, int degree);
  void Quantize(TOVAKEncodeContext& context, const Group& group, hux::DivisionKind kind,
                double quality);
  ZAMError WriteCoefficients(TOVAKEncodeContext& context, const hux::BlockLayout& layout);

  std::optional<HUXSoundInfoHeader> info_;
  HUXEncodeParameters parameters_;
  bool models_ready_ = false;
  Buffers buffers_;
};

}  // namespace pimora
