// What the readers and writers of files ask of the sound codec: one block at a time, between
// interleaved PCM of the stream's own format and an entropy context that stands after the block's
// header.
#pragma once

#include "base/error.h"
#include "base/object.h"
#include "codec/hux/hux_info.h"

namespace pimora {

class TOVAKDecodeContext;
class TOVAKEncodeContext;

class SoundBlockDecoder : public ZAMObject {
 public:
  virtual ZAMError Initialize(const HUXSoundInfoHeader& info) = 0;
  virtual ZAMError DecodeSound(TOVAKDecodeContext& context, const HUXBlockHeader& block,
                               void* samples) = 0;
};

class SoundBlockEncoder : public ZAMObject {
 public:
  virtual ZAMError Initialize(const HUXSoundInfoHeader& info) = 0;
  virtual void SetParameters(const HUXEncodeParameters& parameters) = 0;  // After Initialize().
  // Flushes the context.
  virtual ZAMError EncodeSound(TOVAKEncodeContext& context, const HUXBlockHeader& block,
                               const void* samples) = 0;
};

}  // namespace pimora
