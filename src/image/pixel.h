// A 32-bit pixel is the word 0xAARRGGBB, which is blue, green, red, alpha in memory. Where an image
// has an alpha channel the colours are premultiplied by it, so alpha 0 with a colour adds light.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace pimora {

static_assert(std::endian::native == std::endian::little, "pixels are little-endian words");

using Pixel = uint32_t;

constexpr Pixel kAlphaMask = 0xFF000000;
constexpr Pixel kColorMask = 0x00FFFFFF;

constexpr int BlueOf(Pixel pixel) { return static_cast<int>(pixel & 0xFF); }
constexpr int GreenOf(Pixel pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
constexpr int RedOf(Pixel pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
constexpr int AlphaOf(Pixel pixel) { return static_cast<int>(pixel >> 24); }

// Takes the channels in memory order. Each must be in 0 ... 255.
constexpr Pixel PackBgra(int blue, int green, int red, int alpha) {
  return static_cast<Pixel>(blue) | static_cast<Pixel>(green) << 8 | static_cast<Pixel>(red) << 16 |
         static_cast<Pixel>(alpha) << 24;
}

constexpr uint8_t SaturateChannel(int64_t value) {
  return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

// Lines need not be aligned, so pixels are reached through these.
inline Pixel LoadPixel32(const uint8_t* address) {
  Pixel pixel = 0;
  std::memcpy(&pixel, address, sizeof pixel);
  return pixel;
}

inline void StorePixel32(uint8_t* address, Pixel pixel) {
  std::memcpy(address, &pixel, sizeof pixel);
}

// The alpha byte of the result is 0.
inline Pixel LoadPixel24(const uint8_t* address) {
  return PackBgra(address[0], address[1], address[2], 0);
}

inline void StorePixel24(uint8_t* address, Pixel pixel) { std::memcpy(address, &pixel, 3); }

// 5:5:5, blue in the low bits.
inline uint16_t LoadPixel16(const uint8_t* address) {
  return static_cast<uint16_t>(address[0] | address[1] << 8);
}

inline void StorePixel16(uint8_t* address, uint32_t value) { std::memcpy(address, &value, 2); }

}  // namespace pimora
