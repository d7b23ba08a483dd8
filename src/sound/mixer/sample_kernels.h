// The arithmetic of mixing, on interleaved PCM of one or two channels and 8 or 16 bits. Any other
// format gives zamErrInvalidParam and changes nothing. The size of `output` says how much is done.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"
#include "codec/wave_format.h"
#include "sound/wave_stream_buffer.h"

namespace pimora {

enum class CountDirection {
  kOutputToSource,  // The source frames needed, rounded up.
  kSourceToOutput,  // The output frames yielded, rounded down.
};

// Only a count of 0 gives 0.
uint32_t ConvertSampleCount(const WaveFormat& output_format, const WaveFormat& source_format,
                            uint32_t count, CountDirection direction);

// Changes width, channels and rate. Where `source` is too short, its last frame is repeated.
ZAMError ConvertSamples(const WaveFormat& output_format, std::span<uint8_t> output,
                        const WaveFormat& source_format, std::span<const uint8_t> source);

// Adds as many bytes of `source`, saturating. Gains keep four significant bits and stop at 1.
ZAMError MixSamples(const WaveFormat& format, std::span<uint8_t> output, const uint8_t* source,
                    StereoGain gain);
// Changes the gain at which `source` has been mixed into `output`.
ZAMError RemixSamples(const WaveFormat& format, std::span<uint8_t> output, const uint8_t* source,
                      StereoGain new_gain, StereoGain old_gain);

ZAMError FillSilence(const WaveFormat& format, std::span<uint8_t> output);

}  // namespace pimora
