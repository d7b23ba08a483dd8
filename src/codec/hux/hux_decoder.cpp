/*
 * Turns one block at a time back into interleaved samples of 8 or 16 bits. Lossless blocks are
 * byte planes whose differences are summed up again. A lossy block gives the codes of all its
 * transforms first and then all the coefficients; after that each transform is dequantized, turned
 * back to left and right, and lapped with the one before it. The entropy models carry over between
 * blocks, so blocks have to come in order, and one that fails part of the way shuts out the rest
 * until a key block.
 */
#include "codec/hux/hux_decoder.h"

#include <algorithm>
#include <cmath>

#include "codec/entropy/decode_context.h"
#include "codec/transform/cosine_transform.h"
#include "codec/transform/float_kernels.h"

namespace pimora {

using hux::DivisionKind;

ZAMError HUXDecoder::Initialize(const HUXSoundInfoHeader& info) {
  Delete();
  if (!info.IsSupported()) return zamErrGeneral;
  info_ = info;
  if (info.transformation == HUXSoundInfoHeader::kLossless) return zamErrSuccess;

  const size_t length = size_t{1} << info.subband_degree;
  for (Channel& channel : buffers_.channels) {
    channel.spectrum.resize(length);
    channel.overlap.resize(length);
  }
  for (auto* vector : {&buffers_.factors, &buffers_.lapped, &buffers_.work, &buffers_.output}) {
    vector->resize(length);
  }
  return zamErrSuccess;
}

void HUXDecoder::Delete() {
  info_.reset();
  models_ready_ = false;
  buffers_ = {};
}

// models_ready_ takes the result of each block that passes the first check. A block that stops
// early leaves the models out of step with the stream, so those after it are refused.
ZAMError HUXDecoder::DecodeSound(TOVAKDecodeContext& context, const HUXBlockHeader& block,
                                 void* samples) {
  context.ClearBitBuffer();
  if (!info_ || !(models_ready_ || block.IsKeyBlock())) return zamErrGeneral;

  if (block.sample_count > HUXBlockHeader::kMaxSampleCount) {
    models_ready_ = false;
  } else if (info_->transformation != HUXSoundInfoHeader::kLossless) {
    models_ready_ = DecodeLossy(context, block, static_cast<int16_t*>(samples));
  } else if (info_->bits_per_sample == 8) {
    models_ready_ = DecodeLossless8(context, block, static_cast<uint8_t*>(samples));
  } else {
    models_ready_ = DecodeLossless16(context, block, static_cast<int16_t*>(samples));
  }
  return SuccessIf(models_ready_);
}

// Only a key block prepares the Huffman decoder anew; other blocks go on with the models as the
// previous one left them.
bool HUXDecoder::ReadPlanes(TOVAKDecodeContext& context, const HUXBlockHeader& block, size_t size) {
  if (block.IsKeyBlock()) context.PrepareHuffmanDecoder(/*tree_per_byte=*/true);
  buffers_.planes.resize(size);
  return context.DecodeHuffmanBytes(buffers_.planes.data(), size) == size;
}

// Each channel has a plane of its own, and a sample is the running sum of its differences modulo
// 256. Differences of 250 and 10 give the samples 250 and 4.
bool HUXDecoder::DecodeLossless8(TOVAKDecodeContext& context, const HUXBlockHeader& block,
                                 uint8_t* samples) {
  const size_t count = block.sample_count;
  const size_t channels = info_->channel_count;
  if (!ReadPlanes(context, block, count * channels)) return false;

  for (size_t channel = 0; channel < channels; ++channel) {
    const uint8_t* differences = buffers_.planes.data() + channel * count;
    uint8_t value = 0;
    for (size_t i = 0; i < count; ++i) {
      value += differences[i];
      samples[i * channels + channel] = value;
    }
  }
  return true;
}

// The words are second differences, so there are two sums: the first restores the slope, the
// second the sample. Words of 10, 10, 10 give slopes of 10, 20, 30 and samples of 10, 30, 60. Both
// wrap modulo 65536, as the subtractions in SplitLossless16 do.
bool HUXDecoder::DecodeLossless16(TOVAKDecodeContext& context, const HUXBlockHeader& block,
                                  int16_t* samples) {
  const size_t count = block.sample_count;
  const size_t channels = info_->channel_count;
  if (!ReadPlanes(context, block, 2 * count * channels)) return false;

  for (size_t channel = 0; channel < channels; ++channel) {
    const uint8_t* high = buffers_.planes.data() + 2 * channel * count;
    const uint8_t* low = high + count;
    uint16_t slope = 0;
    uint16_t value = 0;
    for (size_t i = 0; i < count; ++i) {
      slope += hux::JoinPlaneBytes(high[i], low[i]);
      value += slope;
      samples[i * channels + channel] = static_cast<int16_t>(value);
    }
  }
  return true;
}

bool HUXDecoder::DecodeLossy(TOVAKDecodeContext& context, const HUXBlockHeader& block,
                             int16_t* samples) {
  const hux::BlockLayout layout(*info_, block.sample_count);
  if (context.ReadBit() != 0 || !ReadDivisions(context, layout) || context.ReadBit() != 0) {
    return false;
  }
  if (!ReadCoefficients(context, block, layout)) return false;

  // Output starts again at the block's first sample. The old overlap needs no clearing, because
  // each segment opens with a lead-in, which replaces it unread.
  for (Channel& channel : buffers_.channels) channel.samples_done = 0;
  const int16_t* coefficients = buffers_.coefficients.data();
  for (const Division& division : buffers_.divisions) {
    coefficients = Dequantize(division, layout.group_width, coefficients);
    if (layout.group_width == 2) UndoStereoRotation(division);
    for (size_t i = 0; i < layout.group_width; ++i) {
      Synthesize(division, division.first_channel + i, block.sample_count, samples);
    }
  }
  return true;
}

// Rebuilds the list of transforms from the division degrees. An undivided sub-block of 2048 and
// then one in four parts give a group a lead-in and a lead-out of 2048, then a lead-in, three full
// divisions and a lead-out of 512. Per channel that is 2 * 1024 + 2 * 256 + 3 * 512 = 4096
// coefficients, exactly two sub-blocks.
bool HUXDecoder::ReadDivisions(TOVAKDecodeContext& context, const hux::BlockLayout& layout) {
  // Real degrees are at least kMinDegree, so 0 is free to mean that the group has no segment yet.
  constexpr int kNoSegment = 0;
  std::array<int, 2> degrees{kNoSegment, kNoSegment};
  buffers_.divisions.clear();

  // The end of the input reads as a step of 0, which is never valid.
  const auto read = [&](DivisionKind kind, size_t group) {
    const int angle_bits = hux::kAngleBits * (kind == DivisionKind::kFull ? 2 : 1);
    const uint32_t angles = layout.group_width == 2 ? context.ReadBits(angle_bits) : 0;
    const uint32_t weight_code = context.ReadBits(hux::kWeightCodeBits);
    const uint32_t step = context.ReadBits(hux::kStepCodeBits);
    buffers_.divisions.push_back(
        {kind, static_cast<uint8_t>(group), static_cast<uint8_t>(degrees[group]),
         static_cast<uint8_t>(angles), static_cast<uint16_t>(step), weight_code});
    return step != 0;
  };

  for (size_t row = 0; row < layout.RowCount(); ++row) {
    const size_t group = row % layout.group_count;
    const auto division_degree = static_cast<int>(context.ReadBits(hux::kDivisionDegreeBits));
    const int degree = layout.degree - division_degree;
    if (degree < hux::kMinDegree) return false;

    const bool new_segment = degree != degrees[group];
    // The lead-out belongs to the old segment and has its length, so it is read before
    // degrees[group] changes.
    if (new_segment && degrees[group] != kNoSegment && !read(DivisionKind::kLeadOut, group)) {
      return false;
    }
    degrees[group] = degree;
    for (int i = 0; i < 1 << division_degree; ++i) {
      if (!read(new_segment && i == 0 ? DivisionKind::kLeadIn : DivisionKind::kFull, group)) {
        return false;
      }
    }
  }
  for (size_t group = 0; group < layout.group_count; ++group) {
    if (degrees[group] != kNoSegment && !read(DivisionKind::kLeadOut, group)) return false;
  }
  return true;
}

bool HUXDecoder::ReadCoefficients(TOVAKDecodeContext& context, const HUXBlockHeader& block,
                                  const hux::BlockLayout& layout) {
  const size_t count = layout.CoefficientCount();
  buffers_.coefficients.resize(count);
  int16_t* coefficient = buffers_.coefficients.data();

  if (info_->architecture == HUXSoundInfoHeader::kArithmeticCoder) {
    if (block.IsKeyBlock()) {
      context.PrepareArithmeticDecoder();
    } else {
      context.InitializeArithmeticDecoder();
    }
    return context.DecodeArithmeticWords(coefficient, count) == count;
  }

  if (!ReadPlanes(context, block, 2 * count)) return false;
  const uint8_t* high = buffers_.planes.data();
  const uint8_t* low = high + count;
  const size_t rows = layout.RowCount();
  // The planes hold the table by columns: with 6 rows, row 0 comes from positions 0, 6, 12 and so
  // on, and row 1 from 1, 7, 13. The result is row after row, the order in which the transforms
  // use it.
  for (size_t row = 0; row < rows; ++row) {
    for (size_t at = row; at < count; at += rows) {
      *coefficient++ = static_cast<int16_t>(hux::JoinPlaneBytes(high[at], low[at]));
    }
  }
  return true;
}

// Fills the spectra of the division's channels, and gives the coefficients that follow.
const int16_t* HUXDecoder::Dequantize(const Division& division, size_t width,
                                      const int16_t* coefficients) {
  const size_t length = size_t{1} << division.degree;
  float* factors = buffers_.factors.data();
  hux::ExpandWeights(division.weight_code, division.degree, factors);
  // The encoder used the step as the weight of the last coefficient, so here the step cancels out
  // and only the transform's scale is left.
  factors[length - 1] = division.step;
  // The inverse transform's scale is folded into the factors. For 512 values it is sqrt(2 / 512) =
  // 1/16, so a step of 32 and a weight of 0.5 give a factor of 4.
  const double scale = division.step * std::sqrt(2.0 / static_cast<double>(length));
  for (size_t i = 0; i < length; ++i) factors[i] = static_cast<float>(scale / factors[i]);

  for (size_t channel = 0; channel < width; ++channel) {
    float* spectrum = buffers_.channels[division.first_channel + channel].spectrum.data();
    if (division.kind == DivisionKind::kFull) {
      std::copy_n(coefficients, length, spectrum);
      coefficients += length;
    } else {
      for (size_t i = 0; i < length; i += 2) {
        spectrum[i] = 0;
        spectrum[i + 1] = *coefficients++;
      }
    }
    MultiplyFloats(spectrum, factors, length);
  }
  return coefficients;
}

// The odd positions' angle is the low field. A lead's even positions are zero and need none.
void HUXDecoder::UndoStereoRotation(const Division& division) {
  float* left = buffers_.channels[0].spectrum.data();
  float* right = buffers_.channels[1].spectrum.data();
  const size_t pairs = size_t{1} << (division.degree - 1);
  // In a full division, angles of 7 (binary 0111) mean 1 for the even positions and 3 for the odd
  // ones.
  const PlaneRotation even = hux::AngleRotation(division.angles >> hux::kAngleBits);
  const PlaneRotation odd = hux::AngleRotation(division.angles % (1 << hux::kAngleBits));
  ApplyRotation(left, right, even.sine, even.cosine, 2, pairs);
  ApplyRotation(left + 1, right + 1, odd.sine, odd.cosine, 2, pairs);
}

// Undoes the steps of HUXEncoder::Analyze in reverse. Output lags one transform behind: the kept
// overlap and this spectrum together give the samples, and then this spectrum becomes the overlap.
void HUXDecoder::Synthesize(const Division& division, size_t channel_index, uint32_t sample_count,
                            int16_t* samples) {
  Channel& channel = buffers_.channels[channel_index];
  const int degree = division.degree;
  const size_t length = size_t{1} << degree;
  float* spectrum = channel.spectrum.data();

  RotateStagesInverse(spectrum, hux::RotationTableFor(degree), degree);
  // A lead has silence on one side, so at this stage its even values equal its odd ones up to the
  // sign, and the odd ones are enough to restore both.
  if (division.kind != DivisionKind::kFull) {
    const float sign = division.kind == DivisionKind::kLeadIn ? 1 : -1;
    for (size_t i = 0; i < length; i += 2) spectrum[i] = sign * spectrum[i + 1];
  }
  SumDifferencePairsHalf(spectrum, degree);

  if (division.kind != DivisionKind::kLeadIn && channel.samples_done < sample_count) {
    InterleaveSumDifference(buffers_.lapped.data(), channel.overlap.data(), spectrum, degree);
    InverseFastDCT(buffers_.output.data(), buffers_.lapped.data(), 1, buffers_.work.data(), degree);
    // The last sub-block may be padded, so no more is stored than the block still lacks.
    const size_t count = std::min(length, sample_count - channel.samples_done);
    const size_t channels = info_->channel_count;
    StoreFloatsAsInt16(samples + channel.samples_done * channels + channel_index, channels,
                       buffers_.output.data(), count);
    channel.samples_done += count;
  }
  channel.overlap.swap(channel.spectrum);
}

}  // namespace pimora
