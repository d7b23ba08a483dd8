// A sink for an animation: frames in display order, each after its palette and its sound.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"
#include "base/object.h"
#include "codec/wave_format.h"
#include "image/image_buffer.h"

namespace pimora {

class ZAMAnimationOutputInterface : public ZAMObject {
  ZAM_CLASS(ZAMAnimationOutputInterface, ZAMObject);

  // What WriteSoundData() expects, or null when the output has no sound.
  virtual const WaveFormat* GetWaveFormat() const = 0;

  virtual ZAMError BeginStream() = 0;
  virtual ZAMError WritePalette(std::span<const Pixel> palette) = 0;
  // `sample_count` is for each channel.
  virtual ZAMError WriteSoundData(const void* samples, uint32_t sample_count) = 0;
  virtual ZAMError WriteFrame(const PIXImageBuffer& image) = 0;
  virtual ZAMError EndStream(uint32_t total_time) = 0;
};

}  // namespace pimora
