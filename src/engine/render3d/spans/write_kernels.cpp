// One loop serves every write. A family supplies its depth test and its arithmetic.
#include "engine/render3d/spans/write_kernels.h"

#include <cmath>

namespace pimora {
namespace {

// Fractions count 65536ths of a pixel, so this is 1/256 of one.
constexpr uint32_t kNegligibleFraction = 0x100;
constexpr Pixel kMoreThanHalfClear = 0x808080;

uint8_t* At(uint8_t* line, ptrdiff_t x) { return line + 4 * x; }

// Applies `formula` to each of the four bytes, and saturates.
template <class Formula>
Pixel PerByte(Pixel target, Pixel color, Pixel multiplier, Formula formula) {
  const auto byte = [&](int (*channel)(Pixel)) {
    return SaturateChannel(formula(channel(target), channel(color), channel(multiplier)));
  };
  return PackBgra(byte(BlueOf), byte(GreenOf), byte(RedOf), byte(AlphaOf));
}

// These are the modes whose result depends on the target's colour. An alpha test without
// transparency is not among them, because it either replaces a pixel or skips it.
constexpr bool Blends(WriteMode mode) {
  return mode.transparent || mode.coverage == Coverage::kOver;
}

struct SseFamily {
  // Depths are positive, so their bits are in the same order.
  template <WriteMode kMode>
  static bool PassesDepth(const float* depths, int32_t i, uint32_t stored) {
    // A decal that writes no depth must show on the very surface it lies on.
    constexpr bool kIsDecal = kMode.coverage == Coverage::kOver && !kMode.transparent &&
                              kMode.depth == DepthMode::kTestOnly;
    // The sum is made in 64 bits so that adding 128 cannot overflow. Equal depths fail, except for
    // a decal, which passes up to 127 representable steps behind the stored depth.
    return int64_t{static_cast<int32_t>(stored)} + (kIsDecal ? 128 : 0) >
           std::bit_cast<int32_t>(depths[i]);
  }

  template <WriteMode kMode>
  static int Blend(int target, int color, int multiplier, int transparency, int32_t) {
    if constexpr (kMode.coverage != Coverage::kOver) {
      // Halving the transparency suits the shift by 7. A target of 200, a colour of 100 and a
      // transparency of 128 give 100 + (100 * 64 >> 7) = 150.
      return color + (((target - color) * (transparency / 2)) >> 7);
    } else if constexpr (kMode.transparent) {
      // This is the way from the target to the opaque result, which the transparency then
      // shortens. Target 200, colour 60, multiplier 127 and transparency 128 give 60 - 100 = -40,
      // halved to -20, so 180.
      const int change = color - ((target * (255 - multiplier)) >> 8);
      return target + ((change * ((256 - transparency) / 2)) >> 7);
    } else {
      // Without depth, the added 1 lets a multiplier of 255 keep the target exactly: 200 * 256 >>
      // 8 is 200, where 255 would give 199.
      return ((target * (multiplier + (kMode.depth == DepthMode::kNone ? 1 : 0))) >> 8) + color;
    }
  }

  static bool IsVisible(Pixel color, Pixel multiplier) {
    // A pixel whose multiplier has every colour bit set, and which adds no colour, shows nothing.
    // Write then leaves its depth alone, so that things behind it can still be drawn.
    return ((~multiplier | color) & kColorMask) != 0;
  }
};

struct X87Family {
  // A blend must be clearly nearer, by a margin that grows with the depth and with the slope.
  template <WriteMode kMode>
  static bool PassesDepth(const float* depths, int32_t i, uint32_t stored) {
    if constexpr (!Blends(kMode)) return std::bit_cast<uint32_t>(depths[i]) <= stored;
    const float* const pair = depths + (i & ~1);
    // The buffers hold whole pairs from an even column on, so both depths are there. For 512 and
    // 512.25 the margin is the larger of 0.5 and 1, so the first pixel needs a stored depth above
    // 513.
    const float margin = std::max(2 * std::fabs(pair[0] - pair[1]), pair[0] / 512);
    return depths[i] + margin < std::bit_cast<float>(stored);
  }

  template <WriteMode kMode>
  static int Blend(int target, int color, int multiplier, int transparency, int32_t i) {
    const auto weaken = [transparency](int value) { return (value * (256 - transparency)) >> 8; };
    if constexpr (kMode.coverage != Coverage::kOver) {
      return ((target * transparency) >> 8) + weaken(color);
    } else if constexpr (kMode.transparent) {
      // The multiplier moves towards 255 as the colour is weakened: 127 at a transparency of 128
      // becomes 255 - 64 = 191.
      return ((target * (255 - weaken(255 - multiplier))) >> 8) + weaken(color);
    } else {
      return ((target * (multiplier + (i % 2 == 0 ? 1 : 0))) >> 8) + color;
    }
  }

  static bool IsVisible(Pixel color, Pixel multiplier) {
    constexpr Pixel kAlmostClear = 0xFCFCFC;
    // With no colour to add, 252 or more in each channel already counts as clear.
    return (multiplier & kAlmostClear) != kAlmostClear || color != 0;
  }
};

// Solid polygons may share the pixel on their common edge. Blended ones must not, so they leave
// their left edge to the neighbour, unless the clip has cut that off.
int32_t FirstColumn(const SpanState& span, bool blends) {
  const OXN_SPAN& ends = *span.ends;
  // A solid span that begins at 10.5 starts with column 11. If it also ends in column 10, the
  // start lies beyond the end and Write stores nothing.
  const bool owns_left = blends ? ends.left_fraction == 0 && ends.left == span.clip.left
                                : ends.left_fraction <= kNegligibleFraction;
  return owns_left ? ends.left : ends.left + 1;
}

// Each pixel must pass the alpha test and then the depth test before anything is stored. Since
// kMode is a constant, a mode's loop holds only the steps it needs.
template <class Family, WriteMode kMode>
void Write(const SpanState& span) {
  // Copies that the stores below cannot alias.
  uint8_t* const target = At(span.target_line, span.origin);
  uint8_t* const stored =
      kMode.depth != DepthMode::kNone ? At(span.depth_line, span.origin) : nullptr;
  const float* const depths = span.depths;
  const Pixel* const multipliers = span.multipliers;
  const Pixel* const colors = span.colors;
  const int transparency = span.transparency;
  const int32_t last = span.ends->right - span.origin;

  for (int32_t i = FirstColumn(span, Blends(kMode)) - span.origin; i <= last; ++i) {
    if constexpr (kMode.coverage == Coverage::kAlphaTest) {
      // A multiplier of 128 or more in any one colour channel drops the pixel, its depth included.
      if ((multipliers[i] & kMoreThanHalfClear) != 0) continue;
    }
    if constexpr (kMode.depth != DepthMode::kNone) {
      if (!Family::template PassesDepth<kMode>(depths, i, LoadPixel32(At(stored, i)))) continue;
    }
    if constexpr (kMode.depth == DepthMode::kTestAndWrite) {
      if (kMode.coverage != Coverage::kOver || Family::IsVisible(colors[i], multipliers[i])) {
        StorePixel32(At(stored, i), std::bit_cast<uint32_t>(depths[i]));
      }
    }
    Pixel pixel = colors[i];
    if constexpr (Blends(kMode)) {
      pixel =
          PerByte(LoadPixel32(At(target, i)), pixel, multipliers[i],
                  [&](int under, int color, int multiplier) {
                    return Family::template Blend<kMode>(under, color, multiplier, transparency, i);
                  });
    }
    StorePixel32(At(target, i), pixel);
  }
}

template <class Family, Coverage kCoverage, bool kTransparent>
SpanKernel SelectByDepth(DepthMode depth) {
  // The depth mode is the index, so the entries must stand in the order of its enumerators.
  constexpr SpanKernel kKernels[] = {
      Write<Family, WriteMode{kCoverage, kTransparent, DepthMode::kTestAndWrite}>,
      Write<Family, WriteMode{kCoverage, kTransparent, DepthMode::kTestOnly}>,
      Write<Family, WriteMode{kCoverage, kTransparent, DepthMode::kNone}>};
  return kKernels[static_cast<size_t>(depth)];
}

template <class Family, Coverage kCoverage>
SpanKernel SelectByTransparency(WriteMode mode) {
  return mode.transparent ? SelectByDepth<Family, kCoverage, true>(mode.depth)
                          : SelectByDepth<Family, kCoverage, false>(mode.depth);
}

template <class Family>
SpanKernel SelectByCoverage(WriteMode mode) {
  if (mode.coverage == Coverage::kSolid)
    return SelectByTransparency<Family, Coverage::kSolid>(mode);
  if (mode.coverage == Coverage::kOver) return SelectByTransparency<Family, Coverage::kOver>(mode);
  return SelectByTransparency<Family, Coverage::kAlphaTest>(mode);
}

// Moves the target's pixel at `x` towards the span's colour at `source_x`.
template <int kWeightBits>
void BlendEdge(const SpanState& span, int32_t x, int32_t source_x, uint32_t fraction) {
  // Keeps the top bits of the 16-bit fraction: with 7 of them 0x8000 becomes 64, which moves 40
  // towards 200 as far as 120.
  const auto weight = static_cast<int>(fraction >> (16 - kWeightBits));
  uint8_t* const address = At(span.target_line, x);
  StorePixel32(address, PerByte(LoadPixel32(address), span.colors[source_x - span.origin], 0,
                                [weight](int under, int color, int) {
                                  return under + (((color - under) * weight) >> kWeightBits);
                                }));
}

// An end is smoothed only where the span has won its outermost pixel.
template <int kWeightBits>
void SmoothEnds(const SpanState& span) {
  const OXN_SPAN& ends = *span.ends;
  const auto has_won = [&](int32_t x) {
    return LoadPixel32(At(span.depth_line, x)) ==
           std::bit_cast<uint32_t>(span.depths[x - span.origin]);
  };
  // Write skips the left column unless its fraction is negligible, so the next column supplies the
  // colour. The weight is the part of the column to the right of the exact end.
  if (ends.left < ends.right && has_won(ends.left + 1)) {
    BlendEdge<kWeightBits>(span, ends.left, ends.left + 1, kLargestFraction - ends.left_fraction);
  }
  // The exact end lies right_fraction into the next column, so that is the weight there. The clip
  // test keeps the blend from going past the edge.
  if (ends.right < span.clip.right && has_won(ends.right)) {
    BlendEdge<kWeightBits>(span, ends.right + 1, ends.right, ends.right_fraction);
  }
}

}  // namespace

SpanKernel SelectWriteKernel(KernelFamily family, WriteMode mode) {
  return family == KernelFamily::kSse ? SelectByCoverage<SseFamily>(mode)
                                      : SelectByCoverage<X87Family>(mode);
}

void SmoothEdges(const SpanState& span) {
  const OXN_SPAN& ends = *span.ends;
  if (ends.left < ends.right) return SmoothEnds<7>(span);

  // A sliver may have written no depth to recognise, so it is tested afresh.
  const int32_t x = ends.left;
  // The fetch fills whole pairs, so both depths exist even for one column, and the farther one is
  // taken. If Write did paint `x`, the stored depth is not greater than this, and `x` is not
  // blended again.
  const auto depth = std::bit_cast<uint32_t>(std::max(span.depths[0], span.depths[1]));
  if (x > span.clip.left && LoadPixel32(At(span.depth_line, x)) > depth) {
    BlendEdge<7>(span, x, x, kLargestFraction - ends.left_fraction);
  }
  if (x < span.clip.right && LoadPixel32(At(span.depth_line, x + 1)) > depth) {
    BlendEdge<7>(span, x + 1, x, ends.right_fraction);
  }
}

// Spans of one column get no test of their own here: SmoothEnds then touches at most the column to
// their right.
void SmoothEdgesX87(const SpanState& span) { SmoothEnds<8>(span); }

}  // namespace pimora
