/*
 * Codes interleaved samples a block at a time, as the mirror of HUXDecoder. Lossless blocks become
 * differences in byte planes. In a lossy block each sub-block is divided according to its signal,
 * and each division is analyzed, rotated for stereo and quantized; its codes go to the context at
 * once, while its coefficients gather in buffers_ and are written last. The order of the calls is
 * the order of the fields in the stream, so changing it here needs the same change in the decoder.
 */
#include "codec/hux/hux_encoder.h"

#include <algorithm>
#include <cmath>

#include "base/io/byte_order.h"
#include "base/math/rounding.h"
#include "codec/entropy/encode_context.h"
#include "codec/hux/hux_analysis.h"
#include "codec/transform/cosine_transform.h"
#include "codec/transform/float_kernels.h"

namespace pimora {
namespace {

using hux::DivisionKind;

constexpr int kTransientDivisionDegree = 2;
// Divided sub-blocks get a higher quality: for four divisions it is 1.0625 squared, or about
// 1.129, times the base.
constexpr double kQualityGainPerDivisionDegree = 1.0625;

// The context remembers a failure until it is flushed.
void PutField(TOVAKEncodeContext& context, uint32_t value, int bits) {
  // The field is moved to the top of the word: 2 in 2 bits becomes 0x80000000. The width has to be
  // 1 to 32, since a shift by 32 is undefined.
  context.WriteBits(value << (32 - bits), bits).Ignore();
}

}  // namespace

ZAMError HUXEncoder::Initialize(const HUXSoundInfoHeader& info) {
  Delete();
  if (!info.IsSupported()) return zamErrGeneral;
  info_ = info;
  if (info.transformation == HUXSoundInfoHeader::kLossless) return zamErrSuccess;

  parameters_.SetDefaults();
  const size_t length = size_t{1} << info.subband_degree;
  for (Channel& channel : buffers_.channels) {
    channel.samples.resize(length);
    channel.overlap.resize(length);
    channel.spectrum.resize(length);
  }
  for (auto* vector : {&buffers_.transformed, &buffers_.work, &buffers_.weights}) {
    vector->resize(length);
  }
  return zamErrSuccess;
}

void HUXEncoder::Delete() {
  info_.reset();
  models_ready_ = false;
  buffers_ = {};
}

ZAMError HUXEncoder::EncodeSound(TOVAKEncodeContext& context, const HUXBlockHeader& block,
                                 const void* samples) {
  if (!info_ || block.sample_count > HUXBlockHeader::kMaxSampleCount) return zamErrGeneral;
  if (block.IsKeyBlock()) {
    if (info_->architecture == HUXSoundInfoHeader::kArithmeticCoder) {
      context.PrepareArithmeticEncoder();
    } else {
      context.PrepareHuffmanEncoder(/*tree_per_byte=*/true);
    }
    models_ready_ = true;
  }
  // Without a key block first, the decoder would have no models to go on from.
  if (!models_ready_) return zamErrGeneral;

  const auto* bytes = static_cast<const uint8_t*>(samples);
  if (info_->transformation != HUXSoundInfoHeader::kLossless) {
    return EncodeLossy(context, bytes, block.sample_count);
  }
  if (info_->bits_per_sample == 8) {
    SplitLossless8(bytes, block.sample_count);
  } else {
    SplitLossless16(bytes, block.sample_count);
  }
  return WritePlanes(context);
}

// Each channel fills its own run of count bytes and starts from 0, so the differences do not
// depend on the samples of an earlier block.
void HUXEncoder::SplitLossless8(const uint8_t* samples, size_t count) {
  const size_t channels = info_->channel_count;
  buffers_.planes.resize(count * channels);
  for (size_t channel = 0; channel < channels; ++channel) {
    uint8_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t value = samples[i * channels + channel];
      buffers_.planes[channel * count + i] = static_cast<uint8_t>(value - previous);
      previous = value;
    }
  }
}

// Stores how much the slope changes: samples of 10, 30, 60 have slopes of 10, 20, 30 and give the
// words 10, 10, 10. A channel's high bytes come first, then its low bytes; the word -2 (0xFFFE) is
// stored as 0 and 0xFE.
void HUXEncoder::SplitLossless16(const uint8_t* samples, size_t count) {
  const size_t channels = info_->channel_count;
  buffers_.planes.resize(2 * count * channels);
  for (size_t channel = 0; channel < channels; ++channel) {
    uint8_t* high = buffers_.planes.data() + 2 * channel * count;
    uint8_t* low = high + count;
    uint16_t previous = 0;
    uint16_t previous_slope = 0;
    for (size_t i = 0; i < count; ++i) {
      const auto value = LoadLittle<uint16_t>(samples + 2 * (i * channels + channel));
      const auto slope = static_cast<uint16_t>(value - previous);
      const auto word = static_cast<uint16_t>(slope - previous_slope);
      high[i] = hux::HighPlaneByte(word);
      low[i] = static_cast<uint8_t>(word);
      previous = value;
      previous_slope = slope;
    }
  }
}

ZAMError HUXEncoder::WritePlanes(TOVAKEncodeContext& context) {
  const std::vector<uint8_t>& planes = buffers_.planes;
  const size_t accepted = context.EncodeHuffmanBytes(planes.data(), planes.size());
  // The flush stands first in the condition so that it runs even after a short write. It also
  // brings up the failures that PutField ignored.
  return SuccessIf(context.FlushBits().Succeeded() && accepted == planes.size());
}

ZAMError HUXEncoder::EncodeLossy(TOVAKEncodeContext& context, const uint8_t* samples,
                                 uint32_t count) {
  const hux::BlockLayout layout(*info_, count);
  // The degrees start out empty, so each block opens its own segments with lead-ins and nothing
  // laps across blocks. An empty block gets the two 0 bits and no codes.
  std::vector<Group> groups(layout.group_count);
  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i].channels = std::span(buffers_.channels).subspan(i, layout.group_width);
  }
  buffers_.coefficients.clear();

  PutField(context, 0, 1);
  for (size_t first = 0; first < count; first += layout.sub_block_length) {
    LoadSubBlock(samples + first * info_->BytesPerFrame(),
                 std::min(layout.sub_block_length, count - first));
    for (Group& group : groups) EncodeSubBlock(context, group);
  }
  for (const Group& group : groups) EndSegment(context, group);
  PutField(context, 0, 1);
  return WriteCoefficients(context, layout);
}

void HUXEncoder::LoadSubBlock(const uint8_t* samples, size_t count) {
  const size_t channels = info_->channel_count;
  for (size_t channel = 0; channel < channels; ++channel) {
    std::vector<float>& loaded = buffers_.channels[channel].samples;
    // The silence pads a last sub-block that is cut short, and clears what the previous one left
    // there.
    std::ranges::fill(loaded, 0.0f);
    for (size_t i = 0; i < count; ++i) {
      loaded[i] = LoadLittle<int16_t>(samples + 2 * (i * channels + channel));
    }
  }
}

void HUXEncoder::EncodeSubBlock(TOVAKEncodeContext& context, Group& group) {
  // The channels of a group share one code, so a transient in either of them divides both.
  const bool transient = std::ranges::any_of(group.channels, [&](const Channel& channel) {
    return hux::HasTransient(channel.samples, parameters_.TransientThreshold);
  });
  const int division_degree = transient ? kTransientDivisionDegree : 0;
  const int degree = static_cast<int>(info_->subband_degree) - division_degree;
  const double quality =
      parameters_.Quality * std::pow(kQualityGainPerDivisionDegree, division_degree);
  PutField(context, static_cast<uint32_t>(division_degree), hux::kDivisionDegreeBits);

  DivisionKind kind = DivisionKind::kFull;
  if (degree != group.degree) {
    // The old segment is closed before group.degree changes, as its lead-out has the old length.
    // It follows the division degree in the stream, because the change of degree is what tells the
    // decoder to expect a lead-out.
    EndSegment(context, group);
    group.degree = degree;
    kind = DivisionKind::kLeadIn;
  }
  for (size_t i = 0; i < size_t{1} << division_degree; ++i) {
    EncodeDivision(context, group, kind, i << degree, quality);
    kind = DivisionKind::kFull;
  }
}

void HUXEncoder::EndSegment(TOVAKEncodeContext& context, const Group& group) {
  if (group.degree) EncodeDivision(context, group, DivisionKind::kLeadOut, 0, parameters_.Quality);
}

void HUXEncoder::EncodeDivision(TOVAKEncodeContext& context, const Group& group, DivisionKind kind,
                                size_t offset, double quality) {
  // Both spectra have to be ready before an angle can be chosen, and the angles precede the
  // weights and the step in the stream.
  for (Channel& channel : group.channels) Analyze(channel, kind, offset, *group.degree);
  if (group.channels.size() == 2) RotateStereo(context, kind, *group.degree);
  Quantize(context, group, kind, quality);
}

// A lead-in laps with silence before it, and a lead-out is silence itself.
void HUXEncoder::Analyze(Channel& channel, DivisionKind kind, size_t offset, int degree) {
  const size_t length = size_t{1} << degree;
  float* transformed = buffers_.transformed.data();
  if (kind == DivisionKind::kLeadIn) std::fill_n(channel.overlap.begin(), length, 0.0f);
  if (kind == DivisionKind::kLeadOut) {
    std::fill_n(transformed, length, 0.0f);
  } else {
    ForwardFastDCT(transformed, 1, &channel.samples[offset], buffers_.work.data(), degree);
    ScaleFloats(transformed, static_cast<float>(std::sqrt(2.0 / static_cast<double>(length))),
                length);
    SumDifferencePairs(transformed, degree);
  }
  InterleaveSumDifferenceHalf(channel.spectrum.data(), channel.overlap.data(), transformed, degree);
  RotateStagesForward(channel.spectrum.data(), hux::RotationTableFor(degree), degree);
  // The swap keeps this transform for the next division to lap with. The pointer taken above now
  // points into the overlap, so it is not to be used from here on.
  channel.overlap.swap(buffers_.transformed);
}

void HUXEncoder::RotateStereo(TOVAKEncodeContext& context, DivisionKind kind, int degree) {
  float* left = buffers_.channels[0].spectrum.data();
  float* right = buffers_.channels[1].spectrum.data();
  const size_t length = size_t{1} << degree;
  // Even and odd positions get separate angles. An angle of 2 is an eighth of a turn, which moves
  // two equal channels onto one axis and leaves the other near zero. The turn here is by -angle,
  // since the decoder turns by +angle.
  const auto rotate_from = [&](size_t first) {
    const int angle = hux::ChooseStereoAngle(left + first, right + first, length / 2);
    const PlaneRotation back = hux::AngleRotation(-angle);
    ApplyRotation(left + first, right + first, back.sine, back.cosine, 2, length / 2);
    PutField(context, static_cast<uint32_t>(angle), hux::kAngleBits);
  };

  if (kind == DivisionKind::kFull) rotate_from(0);
  rotate_from(1);
  if (kind == DivisionKind::kFull) return;

  // The even values are not stored, but they count towards the weights and the step.
  for (size_t i = 0; i < length; i += 2) {
    left[i] = left[i + 1];
    right[i] = right[i + 1];
  }
}

void HUXEncoder::Quantize(TOVAKEncodeContext& context, const Group& group, DivisionKind kind,
                          double quality) {
  const int degree = *group.degree;
  const size_t length = size_t{1} << degree;
  float* const both[] = {group.channels.front().spectrum.data(),
                         group.channels.back().spectrum.data()};
  const std::span spectra(both, group.channels.size());
  float* weights = buffers_.weights.data();

  const uint32_t weight_code = hux::ChooseWeightCode(spectra, degree, parameters_);
  hux::ExpandWeights(weight_code, degree, weights);
  const uint16_t step = hux::ChooseStep(spectra, degree, weights, quality);
  // This has to wait until ChooseStep has seen the real weight. It makes the last coefficient the
  // rounded spectrum value itself, whatever the step.
  weights[length - 1] = step;
  PutField(context, weight_code, hux::kWeightCodeBits);
  PutField(context, step, hux::kStepCodeBits);

  const size_t stride = kind == DivisionKind::kFull ? 1 : 2;
  for (const float* spectrum : spectra) {
    for (size_t i = stride - 1; i < length; i += stride) {
      // A weight of 0.5, a value of 120 and a step of 20 give 3, which the decoder takes times 20
      // / 0.5 = 40. The clamp keeps the narrowing to 16 bits from changing a large value's sign.
      const double value = std::clamp(double{weights[i]} * spectrum[i] / step, -32768.0, 32767.0);
      buffers_.coefficients.push_back(static_cast<int16_t>(RoundDoubleToInt(value)));
    }
  }
}

ZAMError HUXEncoder::WriteCoefficients(TOVAKEncodeContext& context,
                                       const hux::BlockLayout& layout) {
  // The count comes from the layout and has to equal what Quantize gathered. It does, because the
  // two leads of a segment together add as much as one full division.
  const size_t count = layout.CoefficientCount();
  const int16_t* coefficient = buffers_.coefficients.data();
  if (info_->architecture == HUXSoundInfoHeader::kArithmeticCoder) {
    const size_t accepted = context.EncodeArithmeticWords(coefficient, count);
    return SuccessIf(context.FinishArithmeticEncoder().Succeeded() && accepted == count);
  }

  buffers_.planes.resize(2 * count);
  const size_t rows = layout.RowCount();
  for (size_t row = 0; row < rows; ++row) {
    // With 4 rows, row 0 goes to positions 0, 4, 8 and so on, which puts the same position of
    // successive rows side by side.
    for (size_t at = row; at < count; at += rows) {
      const auto word = static_cast<uint16_t>(*coefficient++);
      buffers_.planes[at] = hux::HighPlaneByte(word);
      buffers_.planes[count + at] = static_cast<uint8_t>(word);
    }
  }
  return WritePlanes(context);
}

}  // namespace pimora
