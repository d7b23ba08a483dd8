// Every kernel has one shape: whole vectors first, then the scalar form for what is left, which on
// the fallback targets is everything.
#include "image/raster/span_kernels.h"

#include <cstdlib>
#include <limits>
#include <type_traits>

// These loops wait on memory, so the widest sets would only add code.
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_AVX3 | HWY_AVX3_DL)
#undef HWY_TARGET_INCLUDE
// Highway includes this file again for each instruction set it compiles, so this path has to
// follow the file if it moves. Everything up to HWY_AFTER_NAMESPACE is then built once per set,
// each time in a namespace of its own.
#define HWY_TARGET_INCLUDE "image/raster/span_kernels.cpp"
#include <hwy/foreach_target.h>  // Must come before the other Highway headers.

#include "image/raster/pixel_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace pimora::HWY_NAMESPACE {
namespace {

namespace ops = pixel_ops;

// Only the cross-fade carries a value. The other blends are built empty, so Write can treat them
// all alike.
template <typename Blend>
Blend MakeBlend(const WriterSettings& settings) {
  if constexpr (std::is_same_v<Blend, ops::CrossFade>) {
    return {settings.transparency};
  } else {
    return {};
  }
}

// Each pixel gets its forced alpha first, is then faded, and is blended last. Blend and fading are
// template parameters, so the loops do not test for them at run time.
template <typename Blend, bool kFades>
void Write(uint8_t* target, const uint8_t* source, size_t count, const WriterSettings& shared) {
  const WriterSettings settings = shared;  // A copy that the stores below cannot alias.
  const auto blend = MakeBlend<Blend>(settings);
#if PIMORA_VECTOR_PIXELS
  // These two blends skip the vector loop and handle the whole run in the scalar one.
  if constexpr (!std::is_same_v<Blend, ops::Dodge> && !std::is_same_v<Blend, ops::OverGrey>) {
    const size_t lanes = Lanes(kPixels);
    for (; count >= lanes; count -= lanes, source += 4 * lanes, target += 4 * lanes) {
      Pixels pixels = Or(LoadPixels(source), Splat(settings.forced_alpha));
      if constexpr (std::is_same_v<Blend, ops::Over>) {
        // Most of a sprite is either empty or solid, and neither needs the target to be read.
        if (AllTrue(kPixels, Eq(pixels, Zero(kPixels)))) continue;
        // ORing in the alpha mask changes nothing only if each alpha is already full. Fading would
        // make such pixels translucent, so the shortcut is limited to writers that do not fade.
        // The test for zero above needs no such limit, as zero stays zero when scaled.
        if (!kFades && AllTrue(kPixels, Eq(Or(pixels, Splat(kAlphaMask)), pixels))) {
          StorePixels(target, pixels);
          continue;
        }
      }
      if constexpr (kFades) pixels = Scale(pixels, SplatWord(settings.opacity));
      StorePixels(target, Apply(blend, pixels, LoadPixels(target)));
    }
  }
#endif
  for (; count > 0; --count, source += 4, target += 4) {
    Pixel pixel = LoadPixel32(source) | settings.forced_alpha;
    if constexpr (kFades) pixel = ops::Scale(pixel, settings.opacity);
    StorePixel32(target, blend.Apply(pixel, LoadPixel32(target)));
  }
}

// Turns the run-time flag into a template argument, so the choice is made once per writer and not
// once per pixel.
template <typename Blend>
SpanWriter WriterFor(bool fades) {
  return fades ? Write<Blend, true> : Write<Blend, false>;
}

SpanWriter SelectWriter(SpanBlend blend, bool fades) {
  switch (blend) {
    // clang-format off
    case SpanBlend::kCopy:       return WriterFor<ops::Copy>(fades);
    case SpanBlend::kOver:       return WriterFor<ops::Over>(fades);
    case SpanBlend::kOverColors: return WriterFor<ops::OverColors>(fades);
    case SpanBlend::kOverGrey:   return WriterFor<ops::OverGrey>(fades);
    case SpanBlend::kAdd:        return WriterFor<ops::Add>(fades);
    case SpanBlend::kSubtract:   return WriterFor<ops::Subtract>(fades);
    case SpanBlend::kMultiply:   return WriterFor<ops::Multiply>(fades);
    case SpanBlend::kDodge:      return WriterFor<ops::Dodge>(fades);
    case SpanBlend::kLighten:    return WriterFor<ops::Lighten>(fades);
    case SpanBlend::kDarken:     return WriterFor<ops::Darken>(fades);
    case SpanBlend::kCrossFade:  return WriterFor<ops::CrossFade>(fades);
    case SpanBlend::kTransmit:   return WriterFor<ops::Transmit>(fades);
      // clang-format on
  }
  // Reached only by a value outside the enumeration.
  return nullptr;
}

template <typename Effect>
void Tone(uint8_t* pixels, size_t count, Effect effect) {
#if PIMORA_VECTOR_PIXELS
  const size_t lanes = Lanes(kPixels);
  for (; count >= lanes; count -= lanes, pixels += 4 * lanes) {
    StorePixels(pixels, Apply(effect, LoadPixels(pixels)));
  }
#endif
  for (; count > 0; --count, pixels += 4) StorePixel32(pixels, effect.Apply(LoadPixel32(pixels)));
}

// The unnamed last parameter is the opacity. It is accepted so that the function matches
// SpanToner, and has no effect here.
template <typename Effect>
void ToneByColor(uint8_t* pixels, size_t count, Pixel color, uint32_t) {
  Tone(pixels, count, Effect{color});
}

template <typename Effect>
void ToneByOpacity(uint8_t* pixels, size_t count, Pixel, uint32_t opacity) {
  Tone(pixels, count, Effect{opacity});
}

void ToneByFadedColor(uint8_t* pixels, size_t count, Pixel color, uint32_t opacity) {
  // The opacity is folded into the color before the loop, so fading adds no work per pixel.
  Tone(pixels, count, ops::ModulateColor{ops::Scale(color, opacity)});
}

SpanToner SelectToner(SpanEffect effect) {
  switch (effect) {
    // clang-format off
    case SpanEffect::kNone:        return nullptr;
    case SpanEffect::kAddColor:    return ToneByColor<ops::AddColor>;
    case SpanEffect::kModulate:    return ToneByFadedColor;
    case SpanEffect::kPremultiply: return ToneByOpacity<ops::Premultiply>;
    case SpanEffect::kColorKey:    return ToneByColor<ops::ColorKey>;
    case SpanEffect::kFadeToWhite: return ToneByOpacity<ops::FadeToWhite>;
      // clang-format on
  }
  return nullptr;
}

// The value 1.0 in 16.16 coordinates, which is the distance to the next texel.
constexpr int64_t kOnePixel = 0x10000;

// Reads the texel under the position, or mixes four neighbours: first across on both lines, then
// down between them. Each neighbour is clamped on its own, so at x = 3.5 in an image 4 wide both
// columns are 3 and the edge color comes out unmixed. The right shift rounds down, so -0.5 gives
// column -1, which clamps to 0.
template <bool kBilinear>
Pixel SampleAt(const PIXImageBuffer& source, int64_t x, int64_t y) {
  const uint8_t* upper = source.Line(ClampSample(y, source.height));
  const ptrdiff_t left = 4 * ClampSample(x, source.width);
  if constexpr (!kBilinear) return LoadPixel32(upper + left);

  const uint8_t* lower = source.Line(ClampSample(y + kOnePixel, source.height));
  const ptrdiff_t right = 4 * ClampSample(x + kOnePixel, source.width);
  return ops::Interpolate(
      ops::Interpolate(LoadPixel32(upper + left), LoadPixel32(upper + right), x),
      ops::Interpolate(LoadPixel32(lower + left), LoadPixel32(lower + right), x), y);
}

#if PIMORA_VECTOR_PIXELS
// Whether positions and byte offsets fit the 32-bit lanes, with room for a step past the end.
bool FitsLanes(const PIXImageBuffer& source, const SampleWalk& walk, size_t count) {
  // For positions this means staying below 32768 pixels, since 0x7FFFFFFF >> 16 is 32767.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  const auto steps = static_cast<int64_t>(count + Lanes(kPixels));
  // Absolute values bound the walk in either direction, and also allow for a negative pitch. If
  // any bound fails, Sample leaves the whole run to its scalar loop, which keeps positions in 64
  // bits.
  return std::abs(walk.x) + steps * std::abs(walk.step_x) < kLimit &&
         std::abs(walk.y) + steps * std::abs(walk.step_y) < kLimit &&
         std::abs(source.pitch) * source.height + 4 * int64_t{source.width} < kLimit;
}

// The cast drops the high bits, so callers have to check the range first, as FitsLanes and the
// limits in ApplyMask do.
HWY_INLINE Integers SplatInteger(int64_t value) {
  return Set(kIntegers, static_cast<int32_t>(value));
}

HWY_INLINE Integers ClampIndexes(Integers indexes, int32_t size) {
  return Min(Max(indexes, Zero(kIntegers)), SplatInteger(size - 1));
}

// A texel and the one to its right.
struct Neighbours {
  Pixels left;
  Pixels right;
};

HWY_INLINE Pixels Bilinear(Neighbours upper, Neighbours lower, Integers x, Integers y) {
  // The channels are handled in two halves, even and odd bytes, to give each 8-bit value a 16-bit
  // word to be multiplied in. The odd half is moved back up by 8 bits at the end and merged with
  // the even one.
  const Words across = FractionWords(x);
  const Words down = FractionWords(y);
  const Words even =
      Interpolate(Interpolate(EvenChannels(upper.left), EvenChannels(upper.right), across),
                  Interpolate(EvenChannels(lower.left), EvenChannels(lower.right), across), down);
  const Words odd =
      Interpolate(Interpolate(OddChannels(upper.left), OddChannels(upper.right), across),
                  Interpolate(OddChannels(lower.left), OddChannels(lower.right), across), down);
  return BitCast(kPixels, Or(even, hn::ShiftLeft<8>(odd)));
}

// The vector counterpart of SampleAt for any direction of walk: every lane works out its own byte
// offset from first_line and gathers from there. Clamping comes before the multiplication by the
// pitch, which keeps each offset inside the image.
template <bool kBilinear>
HWY_INLINE Pixels SampleAnywhere(const PIXImageBuffer& source, Integers x, Integers y) {
  const Integers column = hn::ShiftRight<16>(x);
  const Integers line = hn::ShiftRight<16>(y);
  const Integers left = hn::ShiftLeft<2>(ClampIndexes(column, source.width));
  const Integers upper = Mul(ClampIndexes(line, source.height), SplatInteger(source.pitch));
  const auto* base = reinterpret_cast<const uint32_t*>(source.first_line);
  const Pixels upper_left = GatherOffset(kPixels, base, Add(upper, left));
  if constexpr (!kBilinear) return upper_left;

  // One is added before clamping, so at the last column the right neighbour is the same texel as
  // the left one.
  const Integers right = hn::ShiftLeft<2>(ClampIndexes(Add(column, SplatInteger(1)), source.width));
  const Integers lower =
      Mul(ClampIndexes(Add(line, SplatInteger(1)), source.height), SplatInteger(source.pitch));
  return Bilinear({upper_left, GatherOffset(kPixels, base, Add(upper, right))},
                  {GatherOffset(kPixels, base, Add(lower, left)),
                   GatherOffset(kPixels, base, Add(lower, right))},
                  x, y);
}

// Each lane's choice among the two vectors of pixels that start at `address`.
HWY_INLINE Pixels Pick(const uint8_t* address, Integers choices) {
  const auto lanes = static_cast<int64_t>(Lanes(kPixels));
  // Masking with lanes - 1 works because the lane count is a power of two. With 4 lanes, choice 6
  // becomes index 2 of the second vector. Choices have to lie in 0 to 2 * lanes - 1.
  const auto within = IndicesFromVec(kPixels, And(choices, SplatInteger(lanes - 1)));
  return IfThenElse(RebindMask(kPixels, Lt(choices, SplatInteger(lanes))),
                    TableLookupLanes(LoadPixels(address), within),
                    TableLookupLanes(LoadPixels(address + 4 * lanes), within));
}

// Plain scaling, down to a half, finds the texels of a vector side by side, where loading and
// shuffling them is far cheaper than gathering.
HWY_INLINE bool IsSideBySide(const PIXImageBuffer& source, const SampleWalk& walk) {
  // At a step of 2.0 with 4 lanes the choices are 0, 2, 4 and 6, which two vectors cover. The
  // right neighbours are loaded one texel further on, up to first + 8, so that column has to
  // exist. This is what the width test ensures, and why columns need no clamping in
  // SampleSideBySide.
  return walk.step_y == 0 && walk.step_x >= 0 && walk.step_x <= 2 * kOnePixel && walk.x >= 0 &&
         (walk.x >> 16) + 2 * static_cast<int64_t>(Lanes(kPixels)) < source.width;
}

template <bool kBilinear>
HWY_INLINE Pixels SampleSideBySide(const PIXImageBuffer& source, const SampleWalk& walk, Integers x,
                                   Integers y) {
  const int64_t first = walk.x >> 16;
  // Makes the columns relative to the first texel, as Pick counts from the address it is given.
  const Integers choices = Sub(hn::ShiftRight<16>(x), SplatInteger(first));
  // The line is the same for all lanes, because IsSideBySide admits only walks with a step_y of 0.
  const uint8_t* upper = source.Line(ClampSample(walk.y, source.height)) + 4 * first;
  if constexpr (!kBilinear) return Pick(upper, choices);

  const uint8_t* lower = source.Line(ClampSample(walk.y + kOnePixel, source.height)) + 4 * first;
  // Starting 4 bytes later turns the same choices into the right neighbours.
  return Bilinear({Pick(upper, choices), Pick(upper + 4, choices)},
                  {Pick(lower, choices), Pick(lower + 4, choices)}, x, y);
}
#endif

template <bool kBilinear>
void Sample(uint8_t* pixels, size_t count, const PIXImageBuffer& shared, SampleWalk walk) {
  // A local copy, which the byte stores to the pixels cannot alias.
  const PIXImageBuffer source = shared;
#if PIMORA_VECTOR_PIXELS
  if (FitsLanes(source, walk, count)) {
    const size_t lanes = Lanes(kPixels);
    // The lanes start at 0, 1, 2 and so on steps from the walk's position. These offsets stay
    // fixed while the walk moves on by a whole vector at a time.
    const Integers lane_x = Mul(Iota(kIntegers, 0), SplatInteger(walk.step_x));
    const Integers lane_y = Mul(Iota(kIntegers, 0), SplatInteger(walk.step_y));
    for (; count >= lanes; count -= lanes, pixels += 4 * lanes) {
      const Integers x = Add(SplatInteger(walk.x), lane_x);
      const Integers y = Add(SplatInteger(walk.y), lane_y);
      // Tested again for each vector, since a walk that begins side by side gets too close to the
      // right edge and has to finish with gathers.
      StorePixels(pixels, IsSideBySide(source, walk)
                              ? SampleSideBySide<kBilinear>(source, walk, x, y)
                              : SampleAnywhere<kBilinear>(source, x, y));
      walk.x += walk.step_x * static_cast<int64_t>(lanes);
      walk.y += walk.step_y * static_cast<int64_t>(lanes);
    }
  }
#endif
  // Continues from where the vector loop left the walk, or from its start if the positions did not
  // fit the lanes.
  for (; count > 0; --count, pixels += 4, walk.x += walk.step_x, walk.y += walk.step_y) {
    StorePixel32(pixels, SampleAt<kBilinear>(source, walk.x, walk.y));
  }
}

void ComposeCoverage(uint8_t* target, const uint8_t* coverage, size_t count,
                     const ColorTable& colors) {
#if PIMORA_VECTOR_PIXELS
  const size_t lanes = Lanes(kPixels);
  for (; count >= lanes; count -= lanes, coverage += lanes, target += 4 * lanes) {
    const Integers indexes = LoadBytes(coverage);
    // This skip relies on colors[0] being 0. With another value, uncovered pixels would be treated
    // differently here and in the scalar loop, which looks up every entry.
    if (AllTrue(kIntegers, Eq(indexes, Zero(kIntegers)))) continue;
    const Pixels pixels = GatherIndex(kPixels, colors.data(), indexes);
    StorePixels(target, Apply(ops::OverCoverage(), pixels, LoadPixels(target)));
  }
#endif
  for (; count > 0; --count, ++coverage, target += 4) {
    StorePixel32(target, ops::OverCoverage::Apply(colors[*coverage], LoadPixel32(target)));
  }
}

// Either rounding leaves a pixel alone at 255 and clears it at 0, so neither needs a special case.
void ApplyMask(uint8_t* target, const uint8_t* source, const uint8_t* mask, size_t count,
               const MaskSettings& shared) {
  const MaskSettings settings = shared;
  // At level 255 this gives a weight of 256 without bias, or a weight of 255 with a bias of 255.
  const uint32_t extra_weight = settings.round_up ? 0 : 1;
  const uint32_t bias = settings.round_up ? 255 : 0;
#if PIMORA_VECTOR_PIXELS
  // Keeps the sum in 32 bits: 255 * 2^22 plus 16 * 2^22 is about 1.14 billion, below the limit of
  // 2.15 billion. Larger settings take the scalar loop, which multiplies in 64 bits.
  constexpr int64_t kLimit = int64_t{1} << 22;
  if (std::abs(int64_t{settings.scale}) < kLimit && std::abs(int64_t{settings.offset}) < kLimit) {
    const size_t lanes = Lanes(kPixels);
    // The offset joins the sum as sixteenths, so a single shift finishes the job. For a mask of
    // 200, scale 8 and offset 10, (1600 + 168) >> 4 is 110, the same as 10 + (1608 >> 4) in the
    // scalar loop.
    const Integers start = SplatInteger(16 * settings.offset + 8);
    for (; count >= lanes;
         count -= lanes, mask += lanes, source += 4 * lanes, target += 4 * lanes) {
      const Integers sixteenths = Add(Mul(LoadBytes(mask), SplatInteger(settings.scale)), start);
      const Integers level = ClampIndexes(hn::ShiftRight<4>(sixteenths), 256);
      const Words weight = Add(BothWords(BitCast(kPixels, level)), SplatWord(extra_weight));
      const Pixels pixels = Or(LoadPixels(source), Splat(settings.forced_alpha));
      StorePixels(target, Scale(pixels, weight, SplatWord(bias)));
    }
  }
#endif
  for (; count > 0; --count, ++mask, source += 4, target += 4) {
    const uint32_t level =
        SaturateChannel(settings.offset + ((int64_t{*mask} * settings.scale + 8) >> 4));
    // The alpha is forced before scaling, so the mask weakens it along with the colors.
    const Pixel pixel = LoadPixel32(source) | settings.forced_alpha;
    StorePixel32(target, ops::Scale(pixel, level + extra_weight, bias));
  }
}

}  // namespace

const SpanKernels* Kernels() {
  // The order has to match the fields of SpanKernels. The two samplers share a type, so swapping
  // them would still compile. Static storage keeps the returned pointer valid for the whole run of
  // the program.
  static constexpr SpanKernels kKernels = {SelectWriter, SelectToner,     Sample<false>,
                                           Sample<true>, ComposeCoverage, ApplyMask};
  return &kKernels;
}

}  // namespace pimora::HWY_NAMESPACE
// Ends the part built per instruction set. The HWY_ONCE section below is compiled in only one of
// the passes, which avoids duplicate definitions.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pimora {

// Builds the table of the Kernels functions of all compiled sets, from which HWY_DYNAMIC_DISPATCH
// picks one for the processor at run time.
HWY_EXPORT(Kernels);

const SpanKernels& GetSpanKernels() { return *HWY_DYNAMIC_DISPATCH(Kernels)(); }

// Any size other than 1 is treated as 3. A single byte lands in the low channel, so 0x40 with a
// fill of 0xFF000000 becomes 0xFF000040. The buffers must not share a start, as the first store
// would overwrite packed pixels that are still to be read.
void WidenPixels(uint8_t* pixels, const uint8_t* packed, size_t count, int pixel_size, Pixel fill) {
  if (pixel_size == 1) {
    for (size_t i = 0; i < count; ++i) StorePixel32(pixels + 4 * i, packed[i] | fill);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    StorePixel32(pixels + 4 * i, LoadPixel24(packed + 3 * i) | fill);
  }
}

void NarrowPixels(uint8_t* packed, const uint8_t* pixels, size_t count, int pixel_size) {
  if (pixel_size == 1) {
    // Keeps the first byte of each pixel and drops the other three.
    for (size_t i = 0; i < count; ++i) packed[i] = pixels[4 * i];
    return;
  }
  for (size_t i = 0; i < count; ++i) StorePixel24(packed + 3 * i, LoadPixel32(pixels + 4 * i));
}

}  // namespace pimora
#endif
