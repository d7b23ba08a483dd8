/*
 * Converts samples between rates, channel counts and widths of 8 or 16 bits, and adds them to a
 * mix at a gain. ConvertSamples() widens to 16-bit stereo, resamples when the rates differ, and
 * narrows to the output format. MixSamples() adds a source to what the output already holds, and
 * RemixSamples() changes the gain of a source added earlier by adding the difference. Gains are
 * coarsened the same way in both, so the difference matches what was mixed. The mixing functions
 * get no source length: it must hold as many bytes as the output.
 */
#include "sound/mixer/sample_kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/io/byte_order.h"

namespace pimora {
namespace {

// Conversions pass through 16-bit stereo.
using Frame = std::array<int16_t, 2>;

constexpr int32_t kFixedOne = 0x10000;
// The coarse gain below 1.0 is 0.9375, or 0xF000, so only full gain reaches this.
constexpr int32_t kNearlyOne = 0xFFF0;
constexpr uint32_t kDroppedMantissaBits = 0xFFFFF;

bool IsSupported(const WaveFormat& format) {
  return (format.channel_count == 1 || format.channel_count == 2) &&
         (format.bits_per_sample == 8 || format.bits_per_sample == 16);
}

size_t FrameSize(const WaveFormat& format) {
  return size_t{format.channel_count} * format.bits_per_sample / 8;
}

int16_t Saturate(int32_t value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

void Widen(const WaveFormat& format, const uint8_t* source, std::span<Frame> frames) {
  const size_t channels = format.channel_count;
  const auto sample = [&](size_t index) {
    // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    return format.bits_per_sample == 8 ? static_cast<int16_t>((source[index] - 128) * 256)
                                       : LoadLittle<int16_t>(source + 2 * index);
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    // In mono the second index equals the first, so both sides get the same sample.
    frames[i] = {sample(i * channels), sample(i * channels + channels - 1)};
  }
}

void Narrow(const WaveFormat& format, std::span<const Frame> frames, uint8_t* output) {
  // Takes the sum of two sides before it is cut to 16 bits. For 8 bits the shift rounds down, so
  // 32512 gives 127 + 128 = 255 and -1 gives 127.
  const auto put = [&](int32_t sample) {
    if (format.bits_per_sample == 8) {
      *output++ = static_cast<uint8_t>((sample >> 8) + 128);
    } else {
      StoreLittle(output, static_cast<int16_t>(sample));
      output += 2;
    }
  };
  for (const auto [left, right] : frames) {
    if (format.channel_count == 1) {
      put((left + right) >> 1);
    } else {
      put(left);
      put(right);
    }
  }
}

// k when `higher` is `lower` doubled k times, else 0.
int Doublings(uint32_t lower, uint32_t higher) {
  // From 11025 to 44100 the quotient is 4, one set bit, which gives 2. From 44100 to 48000 there
  // is a remainder, which gives 0. `lower` must not be 0.
  const bool exact = higher % lower == 0 && std::has_single_bit(higher / lower);
  return exact ? std::countr_zero(higher / lower) : 0;
}

void AverageDown(const Frame* source, int doublings, std::span<Frame> output) {
  for (Frame& frame : output) {
    // Each output frame uses up 2^doublings source frames, so the source must hold that many for
    // each. 64 bits keep the sum from overflowing even for large groups.
    int64_t left = 0;
    int64_t right = 0;
    for (const Frame* end = source + (size_t{1} << doublings); source != end; ++source) {
      left += (*source)[0];
      right += (*source)[1];
    }
    frame = {static_cast<int16_t>(left >> doublings), static_cast<int16_t>(right >> doublings)};
  }
}

// The last whole group has no frame to aim at, and carries on at the slope of the one before.
void StepUp(const Frame* source, int doublings, std::span<Frame> output) {
  const size_t group = size_t{1} << doublings;
  std::array<int32_t, 2> steps{};
  for (; output.size() >= group; output = output.subspan(group), ++source) {
    for (size_t side = 0; side < 2; ++side) {
      // While more than one group is left, source[1] is a real aim. For the last whole group it
      // may be the spare copy, which would flatten the slope, so the old steps are kept; they are
      // 0 if there was no group before.
      if (output.size() != group) {
        const int32_t rise = source[1][side] - source[0][side];
        // Rises round down and falls to the nearest step. With four steps, +10 gives 2, and -10
        // gives -3 + 1 = -2.
        steps[side] = (rise >> doublings) + (rise < 0 ? (rise >> (doublings - 1)) & 1 : 0);
      }
      int16_t value = source[0][side];
      for (size_t i = 0; i < group; ++i) {
        output[i][side] = value;
        // The last group carries its slope on without an aim and could leave the 16-bit range.
        value = Saturate(value + steps[side]);
      }
    }
  }
  // A tail shorter than a group holds a single value.
  std::ranges::fill(output, *source);
}

// The position has 16 bits of fraction, of which 12 are used.
void Interpolate(const Frame* source, uint64_t source_count, std::span<Frame> output) {
  // 480 source frames for 441 output frames give a step of 71331, about 1.088. Rounding down keeps
  // the position below source_count, so near[1] is at most the spare frame.
  const uint64_t step = (source_count << 16) / output.size();
  uint64_t position = 0;
  for (Frame& frame : output) {
    const Frame* near = source + (position >> 16);
    // Two samples can differ by 65535. Times a 12-bit fraction that fits 32 bits; times a 16-bit
    // one it would not.
    const auto fraction = static_cast<int32_t>(position & 0xFFFF) >> 4;
    for (size_t side = 0; side < 2; ++side) {
      const int32_t rise = near[1][side] - near[0][side];
      frame[side] = static_cast<int16_t>(near[0][side] + (rise * fraction >> 12));
    }
    position += step;
  }
}

// `source` ends with a spare frame.
std::vector<Frame> Resample(std::span<const Frame> source, uint32_t source_rate,
                            uint32_t output_rate, size_t count) {
  std::vector<Frame> output(count);
  // A result of 0 falls through to the next case, so only ratios that are no power of two reach
  // Interpolate().
  if (const int halvings = Doublings(output_rate, source_rate)) {
    AverageDown(source.data(), halvings, output);
  } else if (const int doublings = Doublings(source_rate, output_rate)) {
    StepUp(source.data(), doublings, output);
  } else {
    Interpolate(source.data(), source.size() - 1, output);
  }
  return output;
}

// Few bits keep small changes of volume from touching samples that are already mixed.
float CoarseGain(float gain) {
  // A NaN would pass through the clamp and end up as an arbitrary gain.
  if (std::isnan(gain)) return 0;
  const auto bits = std::bit_cast<uint32_t>(std::clamp(gain, -1.0f, 1.0f));
  // Three mantissa bits are left, rounded to the nearest: 0.7 becomes 0.6875. A carry runs into
  // the exponent correctly, so 0.97 becomes 1.0.
  return std::bit_cast<float>((bits + (kDroppedMantissaBits + 1) / 2) & ~kDroppedMantissaBits);
}

int32_t FixedGain(float gain) { return static_cast<int32_t>(CoarseGain(gain) * kFixedOne); }

template <class Scale>
void AddWord(uint8_t* output, const uint8_t* source, Scale scale) {
  StoreLittle(output, Saturate(LoadLittle<int16_t>(output) + scale(LoadLittle<int16_t>(source))));
}

void MixStereo16(uint8_t* __restrict output, const uint8_t* __restrict source, size_t size,
                 int32_t left, int32_t right) {
  // The scaled path below loses the lowest bit of each sample; at full gain 101 would come out as
  // 100.
  if (left >= kNearlyOne && right >= kNearlyOne) {
    for (size_t i = 0; i + 2 <= size; i += 2) {
      AddWord(output + i, source + i, [](int32_t sample) { return sample; });
    }
    return;
  }
  for (size_t i = 0; i + 4 <= size; i += 4) {
    // The sample is halved before the product and the shift is one less. Unhalved, -32768 at gain
    // -1.0 would give 2^31, one more than 32 bits hold.
    AddWord(output + i, source + i, [=](int32_t sample) { return (sample >> 1) * left >> 15; });
    AddWord(output + i + 2, source + i + 2,
            [=](int32_t sample) { return (sample >> 1) * right >> 15; });
  }
}

void MixMono16(uint8_t* __restrict output, const uint8_t* __restrict source, size_t size,
               int32_t gain) {
  for (size_t i = 0; i + 2 <= size; i += 2) {
    // Here the gain is halved instead, which keeps the sample's lowest bit, so full gain needs no
    // path of its own.
    AddWord(output + i, source + i, [=](int32_t sample) { return sample * (gain >> 1) >> 15; });
  }
}

void Mix8(std::span<uint8_t> output, const uint8_t* source, int32_t even_gain, int32_t odd_gain) {
  for (size_t i = 0; i < output.size(); ++i) {
    // Only the distance from 128 is scaled, since the output already contains the 128. An output
    // of 150 and a source of 178 at half gain give 150 + 25 = 175.
    const int32_t scaled = (source[i] - 128) * (i % 2 == 0 ? even_gain : odd_gain) >> 16;
    output[i] = static_cast<uint8_t>(std::clamp(output[i] + scaled, 0, 255));
  }
}

}  // namespace

uint32_t ConvertSampleCount(const WaveFormat& output_format, const WaveFormat& source_format,
                            uint32_t count, CountDirection direction) {
  const uint64_t output_rate = output_format.sample_rate;
  const uint64_t source_rate = source_format.sample_rate;
  if (count == 0 || output_rate == 0 || source_rate == 0) return 0;
  // Towards the source it rounds up, so that there is enough to read: 100 frames at 44100 Hz need
  // 109 at 48000 Hz. The other way rounds down, and 109 give 100. A count above 0 gives at least
  // 1.
  const uint64_t converted = direction == CountDirection::kOutputToSource
                                 ? (count * source_rate + output_rate - 1) / output_rate
                                 : count * output_rate / source_rate;
  return static_cast<uint32_t>(
      std::clamp<uint64_t>(converted, 1, std::numeric_limits<uint32_t>::max()));
}

ZAMError ConvertSamples(const WaveFormat& output_format, std::span<uint8_t> output,
                        const WaveFormat& source_format, std::span<const uint8_t> source) {
  if (!IsSupported(output_format) || !IsSupported(source_format)) return zamErrInvalidParam;
  const auto count = static_cast<uint32_t>(output.size() / FrameSize(output_format));
  if (count == 0) return zamErrSuccess;
  const size_t needed =
      ConvertSampleCount(output_format, source_format, count, CountDirection::kOutputToSource);
  // A source that is too short is accepted as long as it has one whole frame. A rate of 0 makes
  // `needed` 0 and is refused here, before any division by it.
  const size_t present = std::min(needed, source.size() / FrameSize(source_format));
  if (present == 0) return zamErrInvalidParam;

  const bool same_rate = output_format.sample_rate == source_format.sample_rate;
  // A plain copy requires the full count. A short source in the same format takes the long way,
  // which pads it.
  if (same_rate && present == count && output_format.channel_count == source_format.channel_count &&
      output_format.bits_per_sample == source_format.bits_per_sample) {
    std::memcpy(output.data(), source.data(), count * FrameSize(output_format));
    return zamErrSuccess;
  }

  // One frame more than needed, because StepUp() and Interpolate() look at the frame after the
  // current one.
  std::vector<Frame> frames(needed + 1);
  Widen(source_format, source.data(), std::span(frames).first(present));
  // Repeating the last frame avoids a jump to zero at the end.
  std::ranges::fill(std::span(frames).subspan(present), frames[present - 1]);
  if (!same_rate) {
    frames = Resample(frames, source_format.sample_rate, output_format.sample_rate, count);
  }
  Narrow(output_format, std::span(frames).first(count), output.data());
  return zamErrSuccess;
}

ZAMError MixSamples(const WaveFormat& format, std::span<uint8_t> output, const uint8_t* source,
                    StereoGain gain) {
  if (!IsSupported(format)) return zamErrInvalidParam;
  const int32_t left = FixedGain(gain[0]);
  // In mono this is the left gain again, so gain[1] is ignored.
  const int32_t right = FixedGain(gain[format.channel_count - 1]);
  // Also met by gains too small for the fixed-point form. The output stays untouched.
  if (left == 0 && right == 0) return zamErrSuccess;

  if (format.bits_per_sample == 8) {
    Mix8(output, source, left, right);
  } else if (format.channel_count == 1) {
    MixMono16(output.data(), source, output.size(), left);
  } else {
    MixStereo16(output.data(), source, output.size(), left, right);
  }
  return zamErrSuccess;
}

ZAMError RemixSamples(const WaveFormat& format, std::span<uint8_t> output, const uint8_t* source,
                      StereoGain new_gain, StereoGain old_gain) {
  if (!IsSupported(format)) return zamErrInvalidParam;
  StereoGain change{};
  bool in_one_pass = true;
  for (size_t side = 0; side < format.channel_count; ++side) {
    change[side] = CoarseGain(new_gain[side]) - CoarseGain(old_gain[side]);
    // From 0.5 to 1.0 the change of 0.5 survives coarsening. From 0.03125 to 1.0 the change of
    // 0.96875 would become 1.0, so two passes are needed. So does a change beyond 1.0, which would
    // be clamped.
    in_one_pass = in_one_pass && CoarseGain(change[side]) == change[side];
  }
  if (in_one_pass) return MixSamples(format, output, source, change);

  // The old share is taken out first, so that both are not in the sum together, where it would
  // saturate sooner.
  RETURN_IF_ERROR(MixSamples(format, output, source, {-old_gain[0], -old_gain[1]}));
  return MixSamples(format, output, source, new_gain);
}

ZAMError FillSilence(const WaveFormat& format, std::span<uint8_t> output) {
  if (format.bits_per_sample != 8 && format.bits_per_sample != 16) return zamErrInvalidParam;
  // Silence for unsigned 8-bit samples is the middle of their range; zero would be the lowest
  // value.
  std::ranges::fill(output, format.bits_per_sample == 8 ? uint8_t{0x80} : uint8_t{0});
  return zamErrSuccess;
}

}  // namespace pimora
