// The rasteriser's arithmetic, one pixel at a time. This file defines the results; the vector forms
// in pixel_ops-inl.h must equal it bit for bit.
//
// Weights run from 0 to 256 and are applied with a shift, so 256 changes nothing, and an alpha of
// 255 leaves the target a weight of 1, which shifts out to nothing.
#pragma once

#include <algorithm>

#include "image/pixel.h"

namespace pimora::pixel_ops {

constexpr uint32_t kFullWeight = 256;

// Applies `function` to each of the four channels, or pairs of channels.
template <typename Function, typename... Pixels>
constexpr Pixel PerChannel(Function function, Pixels... pixels) {
  return PackBgra(function(BlueOf(pixels)...), function(GreenOf(pixels)...),
                  function(RedOf(pixels)...), function(AlphaOf(pixels)...));
}

constexpr Pixel WithAlphaOf(Pixel color, Pixel alpha) {
  return (color & kColorMask) | (alpha & kAlphaMask);
}

// Each channel becomes (channel * weight + bias) >> 8.
constexpr Pixel Scale(Pixel pixel, uint32_t weight, uint32_t bias = 0) {
  constexpr uint32_t kEvenBytes = 0x00FF00FF;
  const uint32_t even = (pixel & kEvenBytes) * weight + bias * 0x10001;
  const uint32_t odd = ((pixel >> 8) & kEvenBytes) * weight + bias * 0x10001;
  return ((even >> 8) & kEvenBytes) | (odd & ~kEvenBytes);
}

// Each channel becomes (channel * (factor + 1)) >> 8, with its own factor.
constexpr Pixel Modulate(Pixel pixel, Pixel factors) {
  return PerChannel([](int channel, int factor) { return (channel * (factor + 1)) >> 8; }, pixel,
                    factors);
}

constexpr Pixel AddSaturated(Pixel a, Pixel b) {
  return PerChannel([](int x, int y) { return std::min(x + y, 255); }, a, b);
}

// --- Blends: Apply(source, target) is the new target. ---

struct Copy {
  static Pixel Apply(Pixel source, Pixel) { return source; }
};

// What the target still lets through, 255 - alpha, is scaled like its colours.
struct Over {
  static Pixel Apply(Pixel source, Pixel target) {
    const Pixel behind = Scale(target ^ kAlphaMask, kFullWeight - (source >> 24));
    return AddSaturated(behind, source & kColorMask) ^ kAlphaMask;
  }
};

// Over for coverage masks such as text: the target's colours are rounded where Over truncates, so a
// fully covered pixel keeps 1/256 of a bright background. Its alpha is as in Over.
struct OverCoverage {
  static Pixel Apply(Pixel source, Pixel target) {
    constexpr uint32_t kHalf = 128;
    const uint32_t weight = kFullWeight - (source >> 24);
    const Pixel colors = Scale(target, weight, kHalf);
    const Pixel alpha = Scale(target ^ kAlphaMask, weight) ^ kAlphaMask;
    return AddSaturated(WithAlphaOf(colors, alpha), source & kColorMask);
  }
};

// Over for a target whose fourth byte is not an alpha channel.
struct OverColors {
  static Pixel Apply(Pixel source, Pixel target) {
    return WithAlphaOf(Over::Apply(source, target), target);
  }
};

// Over for an 8-bit target, which arrives in the blue channel.
struct OverGrey {
  static Pixel Apply(Pixel source, Pixel target) {
    const int grey = (BlueOf(source) + 2 * GreenOf(source) + RedOf(source)) >> 2;
    return SaturateChannel((((BlueOf(target) + 1) * (255 - AlphaOf(source))) >> 8) + grey);
  }
};

struct Add {
  static Pixel Apply(Pixel source, Pixel target) {
    return AddSaturated(target, source & kColorMask);
  }
};

struct Subtract {
  static Pixel Apply(Pixel source, Pixel target) {
    return ~AddSaturated(~target, source & kColorMask);
  }
};

struct Multiply {
  static Pixel Apply(Pixel source, Pixel target) { return Modulate(target, source | kAlphaMask); }
};

struct Dodge {
  static Pixel Apply(Pixel source, Pixel target) {
    const auto dodge = [](int light, int channel) {
      return std::min((channel * (16384 / std::max(255 - light, 1))) >> 6, 255);
    };
    return WithAlphaOf(PerChannel(dodge, source, target), target);
  }
};

struct Lighten {
  static Pixel Apply(Pixel source, Pixel target) {
    return PerChannel([](int a, int b) { return std::max(a, b); }, source, target);
  }
};

struct Darken {
  static Pixel Apply(Pixel source, Pixel target) {
    return PerChannel([](int a, int b) { return std::min(a, b); }, source, target);
  }
};

// The source is already faded; the target gets the rest of the weight, whatever the alpha says.
struct CrossFade {
  uint32_t transparency;
  Pixel Apply(Pixel source, Pixel target) const {
    return AddSaturated(Scale(target, transparency), source);
  }
};

// The source's alpha is the share of the target that shows through.
struct Transmit {
  static Pixel Apply(Pixel source, Pixel target) {
    return AddSaturated(Scale(target, (source >> 24) + 1), source & kColorMask);
  }
};

// --- Tone effects: Apply(pixel) is the new pixel. ---

struct AddColor {
  Pixel color;
  Pixel Apply(Pixel pixel) const {
    return AddSaturated(pixel, Modulate((pixel >> 24) * 0x010101, color));
  }
};

struct ModulateColor {
  Pixel color;
  Pixel Apply(Pixel pixel) const { return Modulate(pixel, color); }
};

// Fades first, and then multiplies by the alpha as it was.
struct Premultiply {
  uint32_t opacity;
  Pixel Apply(Pixel pixel) const {
    const Pixel faded = Scale(pixel, opacity);
    return WithAlphaOf(Scale(faded, (pixel >> 24) + 1), faded);
  }
};

struct ColorKey {
  Pixel key;
  Pixel Apply(Pixel pixel) const { return pixel == key ? 0 : pixel; }
};

// White is what leaves a multiplied target unchanged.
struct FadeToWhite {
  uint32_t opacity;
  Pixel Apply(Pixel pixel) const { return ~Scale(~pixel, opacity); }
};

// --- Sampling ---

// From `a` towards `b` by the top 15 bits of a 16-bit fraction, rounding down.
constexpr Pixel Interpolate(Pixel a, Pixel b, int64_t position) {
  const int fraction = static_cast<int>(position & 0xFFFE);
  return PerChannel([fraction](int x, int y) { return x + (((y - x) * fraction) >> 16); }, a, b);
}

}  // namespace pimora::pixel_ops
