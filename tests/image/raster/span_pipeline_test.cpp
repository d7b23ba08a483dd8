// Checks the pipeline against its formulas, written out here channel by channel.
#include "image/raster/draw_context.h"
#include "test_images.h"

namespace pimora::test {
namespace {

using Channels = std::array<int, 4>;

constexpr Pixel kToneColor = 0xC040A0FF;

Channels Split(Pixel pixel) {
  return {BlueOf(pixel), GreenOf(pixel), RedOf(pixel), AlphaOf(pixel)};
}

Channels Read(const PIXImageBuffer& image, uint32_t value) {
  if (image.bits_per_pixel == 8) return Split(image.palette[value] | kAlphaMask);
  if (image.bits_per_pixel != 16) return Split(image.HasAlpha() ? value : value | kAlphaMask);
  const auto field = [value](int shift) {
    return static_cast<int>(value >> shift & 31) * 255 / 31;
  };
  return {field(0), field(5), field(10), 255};
}

Channels Tone(Channels pixel, uint32_t effect, uint32_t mode, int opacity) {
  const int alpha = pixel[3];
  const Channels color = Split(kToneColor);
  for (int i = 0; i < 4; ++i) {
    int& value = pixel[i];
    if (effect == kEffectModulate) {
      value = value * ((color[i] * opacity >> 8) + 1) >> 8;
    } else if (effect == kEffectPremultiply) {
      value = (value * opacity >> 8) * (i < 3 ? alpha + 1 : 256) >> 8;
    } else if (effect == kEffectAddColor) {
      value = std::min(255, value + (i < 3 ? alpha * (color[i] + 1) >> 8 : 0)) * opacity >> 8;
    } else if (mode == kModeMultiply) {
      value = 255 - ((255 - value) * opacity >> 8);
    } else {
      value = value * opacity >> 8;
    }
  }
  return pixel;
}

int BlendChannel(uint32_t mode, bool is_alpha, int source, int alpha, int target,
                 int transparency) {
  switch (mode) {
    case 0:
      return is_alpha ? 255 - ((255 - target) * (256 - alpha) >> 8)
                      : (target * (256 - alpha) >> 8) + source;
    case kModeLighten:
      return std::max(source, target);
    case kModeDarken:
      return std::min(source, target);
    case kModeCrossFade:
      return (target * transparency >> 8) + source;
    case kModeTransmit:
      return (target * (alpha + 1) >> 8) + (is_alpha ? 0 : source);
  }
  if (is_alpha) return target;
  if (mode == kModeAdd) return target + source;
  if (mode == kModeSubtract) return target - source;
  if (mode == kModeMultiply) return (source + 1) * target >> 8;
  return target * (source == 255 ? 16384 : 16384 / (255 - source)) >> 6;
}

Values Expected(const PIXImageBuffer& target, const ESpriteDrawParam& param) {
  const uint32_t mode = param.flags & kDrawModeMask;
  const uint32_t effect = param.flags & kDrawEffectMask;
  const int transparency = static_cast<int>(param.transparency);
  const Values sources = ValuesOf(*param.image);
  Values result = ValuesOf(target);
  const bool grey = target.bits_per_pixel == 8 && mode == 0;
  const int opacity = grey && effect == 0 ? 256 : 256 - transparency;

  for (size_t at = 0; at < result.size(); ++at) {
    const Channels from = Tone(Read(*param.image, sources[at]), effect, mode, opacity);
    const Channels onto = Split(std::exchange(result[at], 0));
    for (int i = 0; i < target.bits_per_pixel / 8; ++i) {
      const int value =
          grey ? ((onto[0] + 1) * (255 - from[3]) >> 8) + ((from[0] + 2 * from[1] + from[2]) >> 2)
               : BlendChannel(mode, i == 3, from[i], from[3], onto[i], transparency);
      result[at] |= uint32_t{SaturateChannel(value)} << (8 * i);
    }
  }
  return result;
}

void CheckEveryTreatment(const PIXImageBuffer& source, const PIXImageBuffer& background) {
  OXN_DRAW_CONTEXT context;
  bool flipped = false;
  for (const uint32_t mode : {0U, kModeAdd, kModeSubtract, kModeMultiply, kModeDodge, kModeLighten,
                              kModeDarken, kModeCrossFade, kModeTransmit}) {
    const bool exists = mode == 0 || background.bits_per_pixel == 32 ||
                        (background.bits_per_pixel == 8 && mode <= kModeDarken);
    for (const uint32_t effect : {0U, kEffectAddColor, kEffectModulate, kEffectPremultiply}) {
      for (const uint32_t transparency : {0U, 77U}) {
        // Plain draws of these are copies or have routines of their own.
        const bool plain = mode == 0 && effect == 0;
        if (plain && source.bits_per_pixel == 8) continue;
        if (mode == 0 && transparency == 0 && !source.HasAlpha()) continue;

        const ESpriteDrawParam param = {.flags = kDrawBlend | effect | mode,
                                        .image = &source,
                                        .transparency = transparency,
                                        .color_parameter = kToneColor};
        const Values expected = exists ? Expected(background, param) : ValuesOf(background);
        ForEachInstructionSet([&] {
          const ImageRef target = CopyImageBuffer(background);
          if ((flipped = !flipped)) FlipImageBuffer(*target);
          CopyImagePixels(*target, {}, background, Box::From(background.Bounds()));
          ASSERT_OK(context.SetTarget(target.get()));
          EXPECT_EQ(context.DrawImage(param), exists);
          EXPECT_EQ(ValuesOf(*target), expected) << std::hex << param.flags << " " << transparency;
        });
      }
    }
  }
}

TEST(SpanPipeline, EveryFormatEffectModeAndTransparencyFollowsTheFormulas) {
  constexpr Size kSize = {19, 2};
  const std::pair<uint32_t, int32_t> sources[] = {{kImageRgba, 32},
                                                  {kImageRgb, 32},
                                                  {kImageRgb, 24},
                                                  {kImageRgb, 16},
                                                  {kImageRgb | kImagePalette, 8}};
  const std::pair<uint32_t, int32_t> targets[] = {
      {kImageRgba, 32}, {kImageRgb, 24}, {kImageGrey, 8}};
  for (const auto& [source_format, source_bits] : sources) {
    const ImageRef source = Noise(source_format, kSize, source_bits, 1);
    for (const auto& [target_format, target_bits] : targets) {
      SCOPED_TRACE(testing::Message() << source_bits << " bits onto " << target_bits);
      FlipImageBuffer(*source);
      CheckEveryTreatment(*source, *Noise(target_format, kSize, target_bits, 2));
    }
  }
}

Values Sampled(const PIXImageBuffer& source, const AffineAxes& axes, uint32_t flags) {
  const PointF everywhere[] = {{0, 0}, {70, 0}, {70, 20}, {0, 20}};
  const ImageRef target = CreateImageBuffer(kImageRgba, 70, 20, 32);
  OXN_DRAW_CONTEXT context;
  EXPECT_OK(context.SetTarget(target.get()));
  EXPECT_TRUE(context.DrawImage({.flags = kDrawPolygon | flags,
                                 .x = 5,
                                 .y = 3,
                                 .image = &source,
                                 .matrix = &axes,
                                 .vertices = everywhere}));
  return ValuesOf(*target);
}

TEST(SpanPipeline, SamplingIsTheSameWithEveryInstructionSet) {
  const ImageRef source = Noise(kImageRgba, {43, 11}, 32, 3);
  FlipImageBuffer(*source);
  for (const AffineAxes& axes : {AffineAxes{1.3F, 0.4F, -0.7F, 0.9F},
                                 {1.3F, 0, 0, 1.4F},
                                 {0.5F, 0, 0.3F, 1},
                                 {0.4F, 0, 0, 0.7F},
                                 {-1, 0, 0, 1}}) {
    for (const uint32_t flags : {0U, kDrawSmooth}) {
      Values scalar;
      ForEachInstructionSet([&] {
        if (scalar.empty()) scalar = Sampled(*source, axes, flags);
        EXPECT_EQ(Sampled(*source, axes, flags), scalar) << axes.m0 << ", flags " << flags;
      });
    }
  }
}

}  // namespace
}  // namespace pimora::test
