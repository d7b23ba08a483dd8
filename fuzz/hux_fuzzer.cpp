// Reads the input as a HUX sound file: decodes in order, and seeks.
#include "base/io/memory_file.h"
#include "codec/hux/hux_decoder.h"
#include "sound/hux/dynamic_player.h"

namespace pimora {
namespace {

// A few bytes can rightly describe minutes of silence, which would only use up the time.
class ShortBlockDecoder : public HUXDecoder {
  ZAMError DecodeSound(TOVAKDecodeContext& context, const HUXBlockHeader& block,
                       void* samples) override {
    if (block.sample_count > 1 << 14) return zamErrGeneral;
    return HUXDecoder::DecodeSound(context, block, samples);
  }
};

class Player : public HUXDynamicPlayer {
  std::unique_ptr<SoundBlockDecoder> CreateDecoder() override {
    return std::make_unique<ShortBlockDecoder>();
  }
};

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pimora::EMemoryFile file;
  file.Open(data, size);
  pimora::Player player;
  if (player.Open(file, pimora::HUXDynamicPlayer::kNoThread).Failed()) return 0;
  for (const uint32_t sample : {0, 1600, 100000, 10}) {
    player.GetBlockAt(sample);
    player.IsNextBlockAtStart();
    player.GetNextDecodedBlock();
  }
  return 0;
}
