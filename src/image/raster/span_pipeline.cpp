/*
 * Draws runs of pixels in two halves that meet in 32-bit pixels. SpanReader decodes a source line,
 * or samples along a walk, into its scratch buffer. SpanComposer then tones those pixels in place,
 * tests them against a depth run and blends them into the target, widening and narrowing again
 * where the target has fewer than 32 bits. Select() has to succeed before Compose(), since it
 * settles the kernels, the depth rule and which stage applies opacity.
 */
#include "image/raster/span_pipeline.h"

#include <optional>

#include "image/raster/pixel_ops.h"

namespace pimora {
namespace {

// Set in the named effects and modes, but not part of their index.
constexpr uint32_t kEffectPresent = 0x00800000;
constexpr uint32_t kModePresent = 0x80000000;

constexpr uint32_t kSignBit = 0x80000000;

// The readers stretch each field to the full range; format conversion repeats its bits instead.
Pixel Stretch555(uint32_t value) {
  // A field of 16 gives 16 * 255 / 31 = 131, where repeating its bits would give 132. Bit 15 is
  // ignored.
  const auto field = [value](int shift) {
    return static_cast<int>((value >> shift) & 31) * 255 / 31;
  };
  return PackBgra(field(0), field(5), field(10), 255);
}

SpanEffect EffectOf(uint32_t flags) {
  // Zero has to leave here, or the marker bit added below would turn it into a value to look up.
  // Unlisted effects are ignored, while an unlisted mode makes Select() fail.
  if ((flags & kDrawEffectMask) == 0) return SpanEffect::kNone;
  switch ((flags & kDrawEffectMask) | kEffectPresent) {
    // clang-format off
    case kEffectAddColor:    return SpanEffect::kAddColor;
    case kEffectModulate:    return SpanEffect::kModulate;
    case kEffectPremultiply: return SpanEffect::kPremultiply;
    case kEffectColorKey:    return SpanEffect::kColorKey;
    default:                 return SpanEffect::kNone;
      // clang-format on
  }
}

std::optional<SpanBlend> ModeOf(uint32_t flags) {
  switch ((flags & kDrawModeMask) | kModePresent) {
    // clang-format off
    case kModeAdd:       return SpanBlend::kAdd;
    case kModeSubtract:  return SpanBlend::kSubtract;
    case kModeMultiply:  return SpanBlend::kMultiply;
    case kModeDodge:     return SpanBlend::kDodge;
    case kModeLighten:   return SpanBlend::kLighten;
    case kModeDarken:    return SpanBlend::kDarken;
    case kModeCrossFade: return SpanBlend::kCrossFade;
    case kModeTransmit:  return SpanBlend::kTransmit;
    default:             return std::nullopt;
      // clang-format on
  }
}

// These toners take the opacity themselves, so Select() gives the writer full weight. Otherwise a
// half-transparent image would be faded twice, to a quarter.
bool AppliesOpacity(SpanEffect effect) {
  return effect == SpanEffect::kModulate || effect == SpanEffect::kPremultiply ||
         effect == SpanEffect::kFadeToWhite;
}

}  // namespace

// Other depths have to be turned away before reading, because WithDecoder() would take them for 32
// bits and step four bytes per pixel.
bool SpanReader::Supports(const PIXImageBuffer& source) {
  const int32_t bits = source.bits_per_pixel;
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Calls `use` with a function that reads pixel x of a line, so that each depth gets its own loop.
template <typename Use>
void SpanReader::WithDecoder(Use use) const {
  switch (source_.bits_per_pixel) {
    case 8:
      return use([&colors = colors_](const uint8_t* line, ptrdiff_t x) { return colors[line[x]]; });
    case 16:
      return use(
          [](const uint8_t* line, ptrdiff_t x) { return Stretch555(LoadPixel16(line + 2 * x)); });
    case 24:
      return use(
          [](const uint8_t* line, ptrdiff_t x) { return LoadPixel24(line + 3 * x) | kAlphaMask; });
    default:
      return use([](const uint8_t* line, ptrdiff_t x) { return LoadPixel32(line + 4 * x); });
  }
}

// Even a 32-bit line is copied, so toning the result leaves the source as it was. y must be a line
// of the source; it is not clamped here.
uint8_t* SpanReader::ReadLine(int32_t y) const {
  uint8_t* pixels = buffer_.Reserve(static_cast<size_t>(source_.width));
  WithDecoder([pixels, line = source_.Line(y), width = source_.width](auto decode) {
    for (ptrdiff_t x = 0; x < width; ++x) StorePixel32(pixels + 4 * x, decode(line, x));
  });
  return pixels;
}

uint8_t* SpanReader::Sample(const SampleWalk& walk, size_t count, bool smooth) const {
  uint8_t* pixels = buffer_.Reserve(count);
  // Only this depth has sampling kernels; for the others `smooth` makes no difference.
  if (source_.bits_per_pixel == 32) {
    (smooth ? kernels_.sample_bilinear : kernels_.sample_nearest)(pixels, count, source_, walk);
    return pixels;
  }
  WithDecoder([pixels, count, source = source_, start = walk](auto decode) {
    SampleWalk at = start;
    for (size_t i = 0; i < count; ++i, at.x += at.step_x, at.y += at.step_y) {
      const uint8_t* line = source.Line(ClampSample(at.y, source.height));
      StorePixel32(pixels + 4 * i, decode(line, ClampSample(at.x, source.width)));
    }
  });
  return pixels;
}

// The order matters: choosing the blend may change settings_.opacity, the writer depends on its
// final value, and HasEffect() answers for this image only once the toner is set. A false return
// leaves the members partly updated, so Compose() must wait for a Select() that succeeds.
bool SpanComposer::Select(const ESpriteDrawParam& param, const PIXImageBuffer& source,
                          const PIXImageBuffer& target) {
  const uint32_t opacity = pixel_ops::kFullWeight - param.transparency;
  target_pixel_size_ = target.bits_per_pixel / 8;
  settings_ = {.opacity = opacity, .transparency = param.transparency};
  tests_depth_ = (param.flags & kDrawDepthTest) != 0;
  depth_ = std::bit_cast<uint32_t>(param.z);

  SpanEffect effect = EffectOf(param.flags);
  std::optional<SpanBlend> blend;
  if ((param.flags & kDrawModeMask) == 0) {
    blend = SelectPlainBlend(param, effect != SpanEffect::kNone, source.HasAlpha());
  } else {
    blend = ModeOf(param.flags);
    const bool replaces = blend == SpanBlend::kCrossFade || blend == SpanBlend::kTransmit;
    if (!blend || target_pixel_size_ == 3 || (replaces && target_pixel_size_ == 1)) return false;
    // Multiplying by white changes nothing, so transparency moves the source towards white.
    if (blend == SpanBlend::kMultiply && effect == SpanEffect::kNone && param.transparency > 0) {
      effect = SpanEffect::kFadeToWhite;
    }
    depth_write_ = replaces ? DepthWrite::kAlways : DepthWrite::kNever;
    depth_sign_flip_ = target_pixel_size_ == 4 ? kSignBit : 0;
  }

  const SpanKernels& kernels = GetSpanKernels();
  toner_ = kernels.select_toner(effect);
  tone_color_ = param.color_parameter;
  tone_opacity_ = opacity;
  if (AppliesOpacity(effect)) settings_.opacity = pixel_ops::kFullWeight;
  writer_ = kernels.select_writer(*blend, settings_.opacity != pixel_ops::kFullWeight);

  // The fourth byte of a 32-bit source without alpha is made opaque by the first stage to see it.
  const Pixel missing_alpha = source.bits_per_pixel == 32 && !source.HasAlpha() ? kAlphaMask : 0;
  alpha_before_tone_ = HasEffect() ? missing_alpha : 0;
  settings_.forced_alpha = HasEffect() ? 0 : missing_alpha;
  return true;
}

SpanBlend SpanComposer::SelectPlainBlend(const ESpriteDrawParam& param, bool has_effect,
                                         bool source_has_alpha) {
  if (target_pixel_size_ == 1) {
    // A grey target knows neither depth nor transparency, except as part of an effect.
    tests_depth_ = false;
    if (!has_effect) settings_.opacity = pixel_ops::kFullWeight;
    return SpanBlend::kOverGrey;
  }
  // A translucent pixel on a 32-bit target leaves no depth, so something behind it can still be
  // drawn later. At 24 bits it is enough to be visible.
  depth_write_ = target_pixel_size_ == 4 ? DepthWrite::kOpaque : DepthWrite::kVisible;
  const bool writer_fades = param.transparency > 0 && !has_effect;
  // Without the flip, as at 24 bits or for a plain faded image, a negative depth counts as behind
  // every positive one.
  depth_sign_flip_ = target_pixel_size_ == 4 && !writer_fades ? kSignBit : 0;

  // A toned and faded image with its own alpha can still be copied; a solid one would only darken.
  const bool shows_through = writer_fades || (param.transparency > 0 && !source_has_alpha);
  const bool composes = tests_depth_ || shows_through || (param.flags & kDrawBlend) != 0;
  return composes ? SpanBlend::kOver : SpanBlend::kCopy;
}

void SpanComposer::Compose(uint8_t* target, uint8_t* depth, uint8_t* pixels, size_t count) {
  if (toner_ != nullptr) {
    if (alpha_before_tone_ != 0) {
      for (size_t i = 0; i < count; ++i) pixels[4 * i + 3] = 255;
    }
    toner_(pixels, count, tone_color_, tone_opacity_);
  }
  if (tests_depth_ && depth != nullptr) {
    WriteWhereNearer(target, depth, pixels, count);
  } else {
    Write(target, pixels, count);
  }
}

void SpanComposer::Write(uint8_t* target, const uint8_t* pixels, size_t count) {
  if (target_pixel_size_ == 4) return writer_(target, pixels, count, settings_);
  uint8_t* widened = widened_target_.Reserve(count);
  WidenPixels(widened, target, count, target_pixel_size_, 0);
  writer_(widened, pixels, count, settings_);
  NarrowPixels(target, widened, count, target_pixel_size_);
}

// Hands each stretch of pixels that pass to the ordinary writer. Depths are compared as the bits of
// their floats; the sign flip makes that a signed comparison, where a negative depth is in front.
void SpanComposer::WriteWhereNearer(uint8_t* target, uint8_t* depth, const uint8_t* pixels,
                                    size_t count) {
  // Equal depths pass, so the later drawing wins. The flip turns -1.0 from 0xBF800000 into
  // 0x3F800000 and 1.0 the other way round, which puts -1.0 in front.
  const auto passes = [&](size_t i) {
    return (depth_ ^ depth_sign_flip_) <= (LoadPixel32(depth + 4 * i) ^ depth_sign_flip_);
  };
  // If pixels 0, 1 and 3 of four pass, this writes 0 and 1 together, then 3. The loop's own
  // increment steps over the pixel that ended the run, so each is tested once.
  for (size_t start = 0; start < count; ++start) {
    size_t end = start;
    for (; end < count && passes(end); ++end) {
      if (LeavesDepth(LoadPixel32(pixels + 4 * end))) StorePixel32(depth + 4 * end, depth_);
    }
    if (end == start) continue;
    Write(target + start * static_cast<size_t>(target_pixel_size_), pixels + 4 * start,
          end - start);
    start = end;
  }
}

// Judges alpha after the writer's opacity: 255 at an opacity of 128 gives 255 * 128 >> 8 = 127,
// which is visible but not opaque, and 1 gives 0. Where the toner applied the opacity, the pixel
// already includes it and the weight here is full.
bool SpanComposer::LeavesDepth(Pixel pixel) const {
  const uint32_t alpha = (((pixel | settings_.forced_alpha) >> 24) * settings_.opacity) >> 8;
  return depth_write_ == DepthWrite::kAlways ||
         (depth_write_ == DepthWrite::kOpaque && alpha == 255) ||
         (depth_write_ == DepthWrite::kVisible && alpha != 0);
}

}  // namespace pimora
