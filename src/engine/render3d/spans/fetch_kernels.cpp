// A lane holds one pixel, or one channel of it in 32 bits, so the same text also serves as the
// scalar form. The buffers are padded and every texel address is confined, so there are no tails.
#include "engine/render3d/spans/fetch_kernels.h"

// Most spans are a few pixels long, so the widest sets would only add code.
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_AVX3 | HWY_AVX3_DL)
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once for each enabled instruction set, so the path
// must follow this file whenever it moves.
#define HWY_TARGET_INCLUDE "engine/render3d/spans/fetch_kernels.cpp"
#include <hwy/foreach_target.h>  // Must come before the other Highway headers.

#include <hwy/highway.h>

// Down to HWY_AFTER_NAMESPACE() the code is compiled for the current instruction set, in a
// namespace of its own so that the copies do not clash. Whatever must exist only once belongs in
// the HWY_ONCE part below.
HWY_BEFORE_NAMESPACE();
namespace pimora::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The cap ties the vector width to the padding of the span buffers. Every loop stores whole
// vectors, so with 4 lanes a span of 5 pixels writes 8 entries. A wider vector could run past the
// padding.
constexpr hn::CappedTag<int32_t, kSpanPadding> kInts;
constexpr hn::RebindToFloat<decltype(kInts)> kFloats;
constexpr hn::RebindToUnsigned<decltype(kInts)> kWords;
using Ints = hn::Vec<decltype(kInts)>;
using Floats = hn::Vec<decltype(kFloats)>;

// Well inside 32 bits, so that a bilinear fetch can still add 1 to a coordinate without overflow.
constexpr float kLargestCoordinate = 0x1p30F;
// As bits this is 0x7E800000, just under the 0x7F000000 of a cleared buffer, so a pixel at the
// horizon still passes as nearer than an empty one.
constexpr float kHorizonDepth = 0x1p126F;  // Still nearer than a cleared depth buffer.
constexpr int kBilinearBits = 15;

HWY_INLINE int32_t Stride() { return static_cast<int32_t>(hn::Lanes(kInts)); }
HWY_INLINE Ints Splat(int32_t value) { return hn::Set(kInts, value); }
// Takes a double and narrows it, so this is where the vector path gives up the precision that
// InterpolatePrecisely() keeps.
HWY_INLINE Floats SplatReal(double value) { return hn::Set(kFloats, static_cast<float>(value)); }
HWY_INLINE Ints Indices(int32_t first) { return hn::Add(hn::Iota(kInts, 0), Splat(first)); }

HWY_INLINE Ints LoadPixels(const Pixel* pixels) {
  return hn::BitCast(kInts, hn::LoadU(kWords, pixels));
}
HWY_INLINE void StorePixels(Pixel* pixels, Ints value) {
  hn::StoreU(hn::BitCast(kWords, value), kWords, pixels);
}

// Both bounds are inclusive: `last` is the largest value that may come out, not a count.
HWY_INLINE Ints Confine(Ints value, int32_t last) {
  return hn::Min(hn::Max(value, Splat(0)), Splat(last));
}

template <int kChannel>
HWY_INLINE Ints ChannelOf(Ints pixels) {
  // The shift copies the sign bit downwards, so without the mask an alpha of 0x80 or more would
  // come out negative.
  return hn::And(hn::ShiftRight<8 * kChannel>(pixels), Splat(0xFF));
}

// Nothing is masked here, so each channel must already lie in 0 to 255, or it spills into its
// neighbour. The top byte stays zero.
HWY_INLINE Ints PackColor(Ints blue, Ints green, Ints red) {
  return hn::Or(blue, hn::Or(hn::ShiftLeft<8>(green), hn::ShiftLeft<16>(red)));
}

// from + (to - from) * weight, where the weight has `kBits` of fraction.
template <int kBits>
HWY_INLINE Ints Lerp(Ints from, Ints to, Ints weight) {
  // The shift rounds down for negative differences too, so the result is the exact blend rounded
  // down, whichever end is larger. Halfway between 10 and 5 gives 7, and so does halfway between 5
  // and 10.
  return hn::Add(from, hn::ShiftRight<kBits>(hn::Mul(hn::Sub(to, from), weight)));
}

// --- Interpolating ---

HWY_INLINE Floats RampAt(const Ramp& ramp, Floats index) {
  // Computed afresh from the start for every pixel instead of adding the step repeatedly, so
  // rounding errors do not pile up along a span.
  return hn::Add(SplatReal(ramp.start), hn::Mul(SplatReal(ramp.step), index));
}

// Coordinates that no integer could hold become 0.
HWY_INLINE Floats LoadCoordinates(const float* coordinates) {
  const Floats exact = hn::LoadU(kFloats, coordinates);
  // The comparison is false for a NaN as well, so that becomes 0 too. This must happen before any
  // conversion to integers.
  return hn::IfThenElseZero(hn::Lt(hn::Abs(exact), SplatReal(kLargestCoordinate)), exact);
}

// Depth and texel coordinates are not linear on the screen, but q, u * q and v * q are, so those
// are stepped and then divided by q. Take q = 0.5, 0.375, 0.25 and uq = 0, 12.5, 25: u comes out
// as 0, 33.3 and 100, where plain stepping would put 50 in the middle. With a numerator of 1 the
// depths are 2, 2.67 and 4.
template <bool kTextured>
void Interpolate(const SpanState& span) {
  for (int32_t i = 0; i < span.count; i += Stride()) {
    const Floats index = hn::ConvertTo(kFloats, Indices(i));
    const Floats inverse = hn::Div(SplatReal(1), RampAt(span.q, index));
    // The ends of a span may lie just beyond its plane's horizon.
    const Floats depth = hn::Mul(SplatReal(span.depth_numerator), inverse);
    const Floats horizon = SplatReal(kHorizonDepth);
    // Where q is zero or negative the depth is infinite, negative or NaN, and fails one of these
    // tests, so it is replaced by the horizon. The texel coordinates are stored as they are;
    // LoadCoordinates() deals with those later.
    const auto in_front = hn::And(hn::Gt(depth, SplatReal(0)), hn::Lt(depth, horizon));
    hn::StoreU(hn::IfThenElse(in_front, depth, horizon), kFloats, span.depths + i);
    if constexpr (kTextured) {
      hn::StoreU(hn::Mul(RampAt(span.uq, index), inverse), kFloats, span.u + i);
      hn::StoreU(hn::Mul(RampAt(span.vq, index), inverse), kFloats, span.v + i);
    }
  }
}

// The same sums in double precision, one pixel at a time. It writes exactly `count` entries, so
// the samplers may read stale coordinates in the lanes behind them, which is harmless because
// every address is confined.
template <bool kTextured>
void InterpolatePrecisely(const SpanState& span) {
  for (int32_t i = 0; i < span.count; ++i) {
    const double inverse = 1 / (span.q.start + span.q.step * i);
    const double depth = span.depth_numerator * inverse;
    span.depths[i] = depth > 0 && depth < kHorizonDepth ? static_cast<float>(depth) : kHorizonDepth;
    if constexpr (kTextured) {
      span.u[i] = static_cast<float>((span.uq.start + span.uq.step * i) * inverse);
      span.v[i] = static_cast<float>((span.vq.start + span.vq.step * i) * inverse);
    }
  }
}

// --- Sampling ---

template <bool kWraps>
HWY_INLINE Ints ColumnOffsets(const TextureView& texture, Ints u) {
  // The result is in bytes, at 4 to a pixel. The mask wraps only if the width is a power of two,
  // and then handles negative columns as well: with a mask of 63, column -1 becomes 63.
  return hn::ShiftLeft<2>(kWraps ? hn::And(u, Splat(texture.column_mask))
                                 : Confine(u, texture.last_column));
}

template <bool kWraps>
HWY_INLINE Ints LineOffsets(const TextureView& texture, Ints v) {
  // The line is wrapped or confined before the multiplication, which keeps the product within the
  // texture.
  return hn::Mul(kWraps ? hn::And(v, Splat(texture.line_mask)) : Confine(v, texture.last_line),
                 Splat(texture.pitch));
}

HWY_INLINE Ints Gather(const TextureView& texture, Ints columns, Ints lines) {
  // Every lane is read, even those past the end of the span, so both offsets must be valid in all
  // of them.
  return hn::GatherOffset(kInts, reinterpret_cast<const int32_t*>(texture.first_line),
                          hn::Add(columns, lines));
}

template <bool kWraps>
HWY_INLINE Ints NearestTexels(const TextureView& texture, const SpanState& span, int32_t i) {
  // Whole coordinates lie on texels, here as in the bilinear sampler: 2.4 takes texel 2 and 2.6
  // takes texel 3.
  return Gather(texture,
                ColumnOffsets<kWraps>(texture, hn::NearestInt(LoadCoordinates(span.u + i))),
                LineOffsets<kWraps>(texture, hn::NearestInt(LoadCoordinates(span.v + i))));
}

template <bool kWraps>
void SampleNearest(const SpanState& span) {
  for (int32_t i = 0; i < span.count; i += Stride()) {
    StorePixels(span.colors + i, NearestTexels<kWraps>(span.texture, span, i));
  }
}

// Returns the texel at or before each coordinate, and the weight of the one after it.
HWY_INLINE Ints SplitCoordinates(const float* coordinates, Ints& weight) {
  const Floats exact = LoadCoordinates(coordinates);
  // Rounding down, not towards zero, keeps the weight positive left of the texture: -0.25 becomes
  // texel -1 with a weight of three quarters for texel 0.
  const Floats whole = hn::Floor(exact);
  // The weight runs from 0 to 32768 inclusive, in units of 1 / 32768. For 2.25 it is 16384 >> 1 =
  // 8192, a quarter. The upper end is reached when the fraction rounds up to 1, and then selects
  // the next texel alone.
  weight = hn::ShiftRight<1>(hn::NearestInt(hn::Mul(hn::Sub(exact, whole), SplatReal(65536))));
  return hn::ConvertTo(kInts, whole);
}

template <int kChannel>
HWY_INLINE Ints FilterChannel(const Ints (&texels)[4], Ints across, Ints down) {
  // The texels come as upper left, upper right, lower left, lower right. Each blend stays between
  // its two inputs, so the result is still a byte and needs no clamp.
  const Ints upper =
      Lerp<kBilinearBits>(ChannelOf<kChannel>(texels[0]), ChannelOf<kChannel>(texels[1]), across);
  const Ints lower =
      Lerp<kBilinearBits>(ChannelOf<kChannel>(texels[2]), ChannelOf<kChannel>(texels[3]), across);
  return Lerp<kBilinearBits>(upper, lower, down);
}

template <bool kWraps>
void SampleBilinear(const SpanState& span) {
  const TextureView texture = span.texture;
  for (int32_t i = 0; i < span.count; i += Stride()) {
    Ints across;
    Ints down;
    const Ints u = SplitCoordinates(span.u + i, across);
    const Ints v = SplitCoordinates(span.v + i, down);
    const Ints left = ColumnOffsets<kWraps>(texture, u);
    // Wrapped or confined only after the 1 is added. At the last column a confined texture blends
    // the edge texel with itself, and a wrapped one goes on to column 0.
    const Ints right = ColumnOffsets<kWraps>(texture, hn::Add(u, Splat(1)));
    const Ints upper = LineOffsets<kWraps>(texture, v);
    const Ints lower = LineOffsets<kWraps>(texture, hn::Add(v, Splat(1)));
    const Ints texels[4] = {Gather(texture, left, upper), Gather(texture, right, upper),
                            Gather(texture, left, lower), Gather(texture, right, lower)};
    const Ints color =
        PackColor(FilterChannel<0>(texels, across, down), FilterChannel<1>(texels, across, down),
                  FilterChannel<2>(texels, across, down));
    // Alpha is filtered like a colour and kept in the top byte, where the texel shaders look for
    // it.
    StorePixels(span.colors + i,
                hn::Or(color, hn::ShiftLeft<24>(FilterChannel<3>(texels, across, down))));
  }
}

// --- Shading ---

// Keeps its fraction.
template <int kChannel>
HWY_INLINE Ints RampChannel(const ColorRamp& ramp, Ints index) {
  // The upper limit is just below 256, so the whole part never exceeds 255. The clamp also covers
  // the lanes beyond the span, where the ramp runs on.
  return Confine(hn::Add(Splat(ramp.start[kChannel]), hn::Mul(Splat(ramp.step[kChannel]), index)),
                 (256 << ColorRamp::kFractionBits) - 1);
}

template <int kChannel>
HWY_INLINE Ints RampByte(const ColorRamp& ramp, Ints index) {
  return hn::ShiftRight<ColorRamp::kFractionBits>(RampChannel<kChannel>(ramp, index));
}

HWY_INLINE Ints RampColors(const ColorRamp& ramp, Ints index) {
  return PackColor(RampByte<0>(ramp, index), RampByte<1>(ramp, index), RampByte<2>(ramp, index));
}

// How much of the target each texel leaves.
template <bool kHasAlpha>
HWY_INLINE Ints Transmission(Ints texels) {
  // Zero means that an opaque texel replaces the target entirely. With alpha, 255 leaves nothing
  // and 64 leaves 191 in each channel.
  if constexpr (!kHasAlpha) return Splat(0);
  const Ints clear = hn::Sub(Splat(255), ChannelOf<3>(texels));
  return PackColor(clear, clear, clear);
}

template <bool kHasAlpha>
void KeepTexels(const SpanState& span) {
  for (int32_t i = 0; i < span.count; i += Stride()) {
    const Ints texels = LoadPixels(span.colors + i);
    // Works in place: the texels were loaded first because the alpha lost here is still needed for
    // the multipliers.
    StorePixels(span.colors + i, hn::And(texels, Splat(kColorMask)));
    StorePixels(span.multipliers + i, Transmission<kHasAlpha>(texels));
  }
}

template <int kChannel, bool kHasAlpha>
HWY_INLINE Ints ShadeChannel(const SpanState& span, Ints texels, Ints index) {
  // The fraction of the multiplier is dropped only after the product. A texel of 200 under a
  // multiplier of 128 gives 100; an adder of 40 at alpha 128 shrinks to 20, so the channel ends at
  // 120.
  const Ints tinted = hn::ShiftRight<8 + ColorRamp::kFractionBits>(
      hn::Mul(ChannelOf<kChannel>(texels), RampChannel<kChannel>(span.multiplier_ramp, index)));
  Ints adder = RampByte<kChannel>(span.adder_ramp, index);
  // Only the adder is scaled by alpha. The texel's own colour is not, just as KeepTexels() passes
  // it on unscaled.
  if constexpr (kHasAlpha) adder = hn::ShiftRight<8>(hn::Mul(adder, ChannelOf<3>(texels)));
  return hn::Min(hn::Add(tinted, adder), Splat(255));
}

template <bool kHasAlpha>
void ShadeTexels(const SpanState& span) {
  for (int32_t i = 0; i < span.count; i += Stride()) {
    const Ints texels = LoadPixels(span.colors + i);
    const Ints index = Indices(i);
    const Ints colors = PackColor(ShadeChannel<0, kHasAlpha>(span, texels, index),
                                  ShadeChannel<1, kHasAlpha>(span, texels, index),
                                  ShadeChannel<2, kHasAlpha>(span, texels, index));
    // The stored colours no longer hold the alpha, so it travels on in the top byte of the
    // multipliers. The other family leaves that byte zero.
    const Ints alpha = kHasAlpha ? hn::ShiftLeft<24>(ChannelOf<3>(texels)) : Splat(0);
    StorePixels(span.colors + i, colors);
    StorePixels(span.multipliers + i, hn::Or(Transmission<kHasAlpha>(texels), alpha));
  }
}

// The multiplier has no fraction here, and white leaves the texel exactly as it is.
template <int kChannel>
HWY_INLINE Ints ShadeChannelX87(Ints texels, Ints multipliers, Ints adders) {
  // Only a multiplier that is white in all three channels counts as 256. With 255 a texel of 200
  // would drop to 200 * 255 >> 8 = 199.
  const Ints factor = hn::IfThenElse(hn::Eq(multipliers, Splat(kColorMask)), Splat(256),
                                     ChannelOf<kChannel>(multipliers));
  const Ints tinted = hn::ShiftRight<8>(hn::Mul(ChannelOf<kChannel>(texels), factor));
  return hn::Min(hn::Add(tinted, ChannelOf<kChannel>(adders)), Splat(255));
}

template <bool kHasAlpha>
void ShadeTexelsX87(const SpanState& span) {
  for (int32_t i = 0; i < span.count; i += Stride()) {
    const Ints texels = LoadPixels(span.colors + i);
    // Both ramps are cut to bytes before they are used, and the adder is not scaled by alpha,
    // unlike in ShadeTexels().
    const Ints multipliers = RampColors(span.multiplier_ramp, Indices(i));
    const Ints adders = RampColors(span.adder_ramp, Indices(i));
    StorePixels(span.colors + i, PackColor(ShadeChannelX87<0>(texels, multipliers, adders),
                                           ShadeChannelX87<1>(texels, multipliers, adders),
                                           ShadeChannelX87<2>(texels, multipliers, adders)));
    StorePixels(span.multipliers + i, Transmission<kHasAlpha>(texels));
  }
}

// With no texel to tint, the multiplier ramp goes straight to the multipliers and so scales the
// target itself.
void FillFromRamps(const SpanState& span) {
  for (int32_t i = 0; i < span.count; i += Stride()) {
    StorePixels(span.multipliers + i, RampColors(span.multiplier_ramp, Indices(i)));
    StorePixels(span.colors + i, RampColors(span.adder_ramp, Indices(i)));
  }
}

template <int kChannel>
HWY_INLINE Ints AddChannel(Ints colors, Ints texels, Ints weight) {
  // A weight of 256 adds the texel whole; 64 adds a quarter, so 200 contributes 50.
  const Ints added = hn::ShiftRight<8>(hn::Mul(ChannelOf<kChannel>(texels), weight));
  return hn::Min(hn::Add(ChannelOf<kChannel>(colors), added), Splat(255));
}

// Runs after a texel shader, since it adds to finished colours. It reuses the coordinates of the
// first texture, so it needs the textured interpolation, and it always wraps and takes the nearest
// texel. The multipliers are left alone.
void AddSecondTexture(const SpanState& span) {
  const Ints weight = Splat(span.texture2_weight);
  for (int32_t i = 0; i < span.count; i += Stride()) {
    const Ints colors = LoadPixels(span.colors + i);
    const Ints texels = NearestTexels<true>(span.texture2, span, i);
    StorePixels(span.colors + i, PackColor(AddChannel<0>(colors, texels, weight),
                                           AddChannel<1>(colors, texels, weight),
                                           AddChannel<2>(colors, texels, weight)));
  }
}

// The two families measure the same blend from opposite ends, and so round differently.
template <bool kX87>
void AddFog(const SpanState& span) {
  const Ints fog = Splat(static_cast<int32_t>(span.fog_color & kColorMask));
  for (int32_t i = 0; i < span.count; i += Stride()) {
    const Floats exact = hn::Mul(hn::LoadU(kFloats, span.depths + i), SplatReal(span.fog_density));
    // Capped while still a float: at the horizon the product is huge or infinite, and no integer
    // could hold it.
    const Ints thickness = hn::NearestInt(hn::Min(exact, SplatReal(256)));
    const Ints colors = LoadPixels(span.colors + i);
    const Ints from = kX87 ? fog : colors;
    const Ints to = kX87 ? colors : fog;
    // Halved to fit the 7 bits of Lerp, so 128 is the full weight. An odd thickness shows the
    // difference: at 3, fog of 255 over black gives 255 * 1 >> 7 = 1 here, but the other family
    // weighs the colour by 253 >> 1 = 126 and gets 3.
    const Ints weight = hn::ShiftRight<1>(kX87 ? hn::Sub(Splat(256), thickness) : thickness);
    StorePixels(span.colors + i, PackColor(Lerp<7>(ChannelOf<0>(from), ChannelOf<0>(to), weight),
                                           Lerp<7>(ChannelOf<1>(from), ChannelOf<1>(to), weight),
                                           Lerp<7>(ChannelOf<2>(from), ChannelOf<2>(to), weight)));
  }
}

}  // namespace

// The template flags must follow the index order given in the header, for example
// [wrapped][bilinear] for the samplers. A swapped pair would still compile.
const FetchKernels* FetchKernelTable() {
  static constexpr FetchKernels kKernels = {
      .interpolate = {{Interpolate<false>, InterpolatePrecisely<false>},
                      {Interpolate<true>, InterpolatePrecisely<true>}},
      .sample = {{SampleNearest<false>, SampleBilinear<false>},
                 {SampleNearest<true>, SampleBilinear<true>}},
      .keep_texels = {KeepTexels<false>, KeepTexels<true>},
      .shade_texels = {ShadeTexels<false>, ShadeTexels<true>},
      .shade_texels_x87 = {ShadeTexelsX87<false>, ShadeTexelsX87<true>},
      .fill_from_ramps = FillFromRamps,
      .add_second_texture = AddSecondTexture,
      .add_fog = AddFog<false>,
      .add_fog_x87 = AddFog<true>};
  return &kKernels;
}

}  // namespace pimora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pimora {

// Gathers the function of each compiled instruction set into one table, from which the call below
// picks the best that the processor supports.
HWY_EXPORT(FetchKernelTable);

// The table returned is a static constant, so callers may keep the reference and the kernels in
// it.
const FetchKernels& GetFetchKernels() { return *HWY_DYNAMIC_DISPATCH(FetchKernelTable)(); }

}  // namespace pimora
#endif
