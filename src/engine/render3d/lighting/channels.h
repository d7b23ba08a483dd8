// A colour with room above 255 and below 0, for the sums and products of lighting.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/render3d/color_pair.h"

namespace pimora {

struct Channels {
  int64_t blue = 0;
  int64_t green = 0;
  int64_t red = 0;

  constexpr Channels() = default;
  // Implicit, so that a number in a formula stands for a grey.
  constexpr Channels(int64_t grey) : blue(grey), green(grey), red(grey) {}
  constexpr Channels(int64_t blue, int64_t green, int64_t red)
      : blue(blue), green(green), red(red) {}
  static constexpr Channels Of(Pixel pixel) {
    return {BlueOf(pixel), GreenOf(pixel), RedOf(pixel)};
  }

  friend constexpr Channels operator+(const Channels& a, const Channels& b) {
    return {a.blue + b.blue, a.green + b.green, a.red + b.red};
  }
  friend constexpr Channels operator-(const Channels& a, const Channels& b) {
    return {a.blue - b.blue, a.green - b.green, a.red - b.red};
  }
  friend constexpr Channels operator*(const Channels& a, const Channels& b) {
    return {a.blue * b.blue, a.green * b.green, a.red * b.red};
  }
  constexpr Channels operator>>(int bits) const {
    return {blue >> bits, green >> bits, red >> bits};
  }
  constexpr Channels& operator+=(const Channels& other) { return *this = *this + other; }

  constexpr int64_t Least() const { return std::min({blue, green, red}); }
  constexpr Channels Clamped(int64_t low, int64_t high) const {
    return {std::clamp(blue, low, high), std::clamp(green, low, high), std::clamp(red, low, high)};
  }
  constexpr Pixel Pack() const {
    return PackBgra(SaturateChannel(blue), SaturateChannel(green), SaturateChannel(red), 0);
  }
};

// The product, where `factor` counts 256 as one.
constexpr Channels Scale(const Channels& color, const Channels& factor) {
  return (color * factor) >> 8;
}

// `weight` of 256 is the whole way.
constexpr Channels Mix(const Channels& from, const Channels& to, const Channels& weight) {
  return from + Scale(to - from, weight);
}

struct ChannelPair {
  Channels multiplier;
  Channels adder;

  static constexpr ChannelPair Of(E3DColorPair pair) {
    return {Channels::Of(pair.multiplier), Channels::Of(pair.adder)};
  }
  constexpr E3DColorPair Pack() const { return {multiplier.Pack(), adder.Pack()}; }
};

}  // namespace pimora
