// The vector forms of pixel_ops.h. Highway compiles this once for each instruction set, which is
// why the guard toggles. A lane is one pixel; multiplications take the even and the odd channels
// in turn as 16-bit values, so nothing is ever unpacked across lanes.
#if defined(PIMORA_PIXEL_OPS_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef PIMORA_PIXEL_OPS_INL_H
#undef PIMORA_PIXEL_OPS_INL_H
#else
#define PIMORA_PIXEL_OPS_INL_H
#endif

#include <hwy/highway.h>

#include "image/raster/pixel_ops.h"

// The fallback targets run the scalar forms instead.
#undef PIMORA_VECTOR_PIXELS
#define PIMORA_VECTOR_PIXELS (HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128)

#if PIMORA_VECTOR_PIXELS
// Functions between this and HWY_AFTER_NAMESPACE() are compiled for the current instruction set. A
// vector helper placed outside the pair may fail to compile or to inline.
HWY_BEFORE_NAMESPACE();
namespace pimora::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// These five tags describe the same full vector with different lanes, so BitCast() between them
// moves no bits.
constexpr hn::ScalableTag<uint32_t> kPixels;
constexpr hn::ScalableTag<int32_t> kIntegers;
constexpr hn::ScalableTag<uint16_t> kWords;
constexpr hn::ScalableTag<int16_t> kSignedWords;
constexpr hn::ScalableTag<uint8_t> kBytes;
// As many byte lanes as there are pixels, not a full vector of bytes: 8 pixels go with 8 bytes.
constexpr hn::Rebind<uint8_t, hn::ScalableTag<uint32_t>> kBytePerPixel;

using Pixels = decltype(hn::Zero(kPixels));
using Integers = decltype(hn::Zero(kIntegers));
using Words = decltype(hn::Zero(kWords));

// Reads a full vector, so the caller must have that many bytes left. The address need not be
// aligned.
HWY_INLINE Pixels LoadPixels(const uint8_t* address) {
  return BitCast(kPixels, LoadU(kBytes, address));
}
HWY_INLINE void StorePixels(uint8_t* address, Pixels pixels) {
  StoreU(BitCast(kBytes, pixels), kBytes, address);
}
// One byte for each lane.
HWY_INLINE Integers LoadBytes(const uint8_t* address) {
  return PromoteTo(kIntegers, LoadU(kBytePerPixel, address));
}

HWY_INLINE Pixels Splat(Pixel pixel) { return Set(kPixels, pixel); }
HWY_INLINE Words SplatWord(uint32_t value) { return Set(kWords, static_cast<uint16_t>(value)); }
// Copies each lane's low word into its high word.
HWY_INLINE Words BothWords(Pixels values) {
  // The high words must be zero on entry, or Or() would mix them in. An alpha of 0x80 becomes
  // 0x00800080, one weight for each of the two channels in a lane.
  return BitCast(kWords, Or(values, hn::ShiftLeft<16>(values)));
}
HWY_INLINE Words AlphaWords(Pixels pixels) { return BothWords(hn::ShiftRight<24>(pixels)); }
// Blue and red, each in its own 16-bit word. OddChannels() yields green and alpha in the same way.
HWY_INLINE Words EvenChannels(Pixels pixels) {
  return And(BitCast(kWords, pixels), SplatWord(0x00FF));
}
HWY_INLINE Words OddChannels(Pixels pixels) { return hn::ShiftRight<8>(BitCast(kWords, pixels)); }
// Each word holds a product whose high byte is the result, so this is the shift by 8. The odd
// results already sit in their final place and need only the mask.
HWY_INLINE Pixels JoinHighBytes(Words even, Words odd) {
  return BitCast(kPixels, Or(hn::ShiftRight<8>(even), And(odd, SplatWord(0xFF00))));
}
HWY_INLINE Pixels ColorsOf(Pixels pixels) { return And(pixels, Splat(kColorMask)); }
HWY_INLINE Pixels WithAlphaOf(Pixels color, Pixels alpha) {
  return Or(ColorsOf(color), And(alpha, Splat(kAlphaMask)));
}

// Weights must not exceed 256. The largest sum, 255 * 256 + 128 = 65408, still fits in 16 bits, so
// the low half of the product is enough.
HWY_INLINE Pixels Scale(Pixels pixels, Words weight, Words bias = Zero(kWords)) {
  return JoinHighBytes(Add(Mul(EvenChannels(pixels), weight), bias),
                       Add(Mul(OddChannels(pixels), weight), bias));
}
// A factor of 255 becomes a weight of 256 and leaves the channel unchanged.
HWY_INLINE Pixels Modulate(Pixels pixels, Pixels factors) {
  return JoinHighBytes(Mul(EvenChannels(pixels), Add(EvenChannels(factors), SplatWord(1))),
                       Mul(OddChannels(pixels), Add(OddChannels(factors), SplatWord(1))));
}
HWY_INLINE Pixels AddSaturated(Pixels a, Pixels b) {
  return BitCast(kPixels, SaturatedAdd(BitCast(kBytes, a), BitCast(kBytes, b)));
}

HWY_INLINE Pixels Apply(pixel_ops::Copy, Pixels source, Pixels) { return source; }
// Flipping the target's alpha turns it into what still shows through, which then scales like a
// colour. Over a target alpha of 0, a source alpha of 128 leaves 255 * 128 >> 8 = 127, which flips
// back to 128.
HWY_INLINE Pixels Apply(pixel_ops::Over, Pixels source, Pixels target) {
  const Words weight = Sub(SplatWord(pixel_ops::kFullWeight), AlphaWords(source));
  const Pixels behind = Scale(Xor(target, Splat(kAlphaMask)), weight);
  return Xor(AddSaturated(behind, ColorsOf(source)), Splat(kAlphaMask));
}
// The rounding bias applies to all channels of a Scale() call, so the alpha takes a second call
// without it. At weight 1 a colour of 255 gives (255 + 128) >> 8 = 1, where the unbiased form
// gives 0.
HWY_INLINE Pixels Apply(pixel_ops::OverCoverage, Pixels source, Pixels target) {
  const Words weight = Sub(SplatWord(pixel_ops::kFullWeight), AlphaWords(source));
  const Pixels colors = Scale(target, weight, SplatWord(128));
  const Pixels alpha = Xor(Scale(Xor(target, Splat(kAlphaMask)), weight), Splat(kAlphaMask));
  return AddSaturated(WithAlphaOf(colors, alpha), ColorsOf(source));
}
HWY_INLINE Pixels Apply(pixel_ops::OverColors, Pixels source, Pixels target) {
  return WithAlphaOf(Apply(pixel_ops::Over(), source, target), target);
}
HWY_INLINE Pixels Apply(pixel_ops::Add, Pixels source, Pixels target) {
  return AddSaturated(target, ColorsOf(source));
}
// Saturating the inverted sum at 255 stops the difference at 0: 100 minus 30 is 255 - (155 + 30) =
// 70. The target's alpha stays, as the source's is masked off.
HWY_INLINE Pixels Apply(pixel_ops::Subtract, Pixels source, Pixels target) {
  return Not(AddSaturated(Not(target), ColorsOf(source)));
}
// Forcing the source's alpha to 255 keeps the target's alpha.
HWY_INLINE Pixels Apply(pixel_ops::Multiply, Pixels source, Pixels target) {
  return Modulate(target, Or(source, Splat(kAlphaMask)));
}
HWY_INLINE Pixels Apply(pixel_ops::Lighten, Pixels source, Pixels target) {
  return BitCast(kPixels, Max(BitCast(kBytes, source), BitCast(kBytes, target)));
}
HWY_INLINE Pixels Apply(pixel_ops::Darken, Pixels source, Pixels target) {
  return BitCast(kPixels, Min(BitCast(kBytes, source), BitCast(kBytes, target)));
}
// Unlike the other additive blends, this one adds the source's alpha as well.
HWY_INLINE Pixels Apply(pixel_ops::CrossFade blend, Pixels source, Pixels target) {
  return AddSaturated(Scale(target, SplatWord(blend.transparency)), source);
}
HWY_INLINE Pixels Apply(pixel_ops::Transmit, Pixels source, Pixels target) {
  return AddSaturated(Scale(target, Add(AlphaWords(source), SplatWord(1))), ColorsOf(source));
}

// The multiplication copies the alpha into the three colour bytes, 0x80 giving 0x00808080, so the
// colour is added in proportion to coverage. The top byte stays 0, which preserves the alpha.
HWY_INLINE Pixels Apply(pixel_ops::AddColor effect, Pixels pixels) {
  const Pixels alphas = Mul(hn::ShiftRight<24>(pixels), Splat(0x010101));
  return AddSaturated(pixels, Modulate(alphas, Splat(effect.color)));
}
HWY_INLINE Pixels Apply(pixel_ops::ModulateColor effect, Pixels pixels) {
  return Modulate(pixels, Splat(effect.color));
}
// The second weight comes from `pixels`, not `faded`, or the opacity would count twice. With
// opacity 128, alpha 128 and channel 255, the channel fades to 127 and ends as 127 * 129 >> 8 =
// 63, beside an alpha of 64.
HWY_INLINE Pixels Apply(pixel_ops::Premultiply effect, Pixels pixels) {
  const Pixels faded = Scale(pixels, SplatWord(effect.opacity));
  return WithAlphaOf(Scale(faded, Add(AlphaWords(pixels), SplatWord(1))), faded);
}
// All 32 bits are compared, so the alpha must match the key too.
HWY_INLINE Pixels Apply(pixel_ops::ColorKey effect, Pixels pixels) {
  return IfThenZeroElse(Eq(pixels, Splat(effect.key)), pixels);
}
HWY_INLINE Pixels Apply(pixel_ops::FadeToWhite effect, Pixels pixels) {
  return Not(Scale(Not(pixels), SplatWord(effect.opacity)));
}

// The top 15 bits of the fraction of each 16.16 position.
HWY_INLINE Words FractionWords(Integers positions) {
  // Dropping the lowest bit keeps the fraction below 32768, so it stays positive as a signed word.
  // One half, 0x8000, becomes 0x4000.
  return hn::ShiftRight<1>(BothWords(And(BitCast(kPixels, positions), Splat(0xFFFF))));
}
// Doubling the difference makes up for the bit the fraction lost, and +-510 still fits a signed
// word. From 21 to 10 at one half, -22 * 16384 >> 16 is -6, which gives 15. The scalar form rounds
// down in the same way.
HWY_INLINE Words Interpolate(Words a, Words b, Words fraction) {
  const auto twice_difference = BitCast(kSignedWords, hn::ShiftLeft<1>(Sub(b, a)));
  return Add(a, BitCast(kWords, MulHigh(twice_difference, BitCast(kSignedWords, fraction))));
}

}  // namespace pimora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#endif
