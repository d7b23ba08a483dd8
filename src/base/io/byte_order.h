// Numbers at any alignment in byte buffers.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace pimora {

// The Little functions copy bytes unchanged and the Big ones swap them, which is right only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little);

template <class T>
T LoadLittle(const void* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <class T>
void StoreLittle(void* bytes, T value) {
  std::memcpy(bytes, &value, sizeof value);
}

template <class T>
T SwapBytes(T value) {
  // Works on the bytes, so a float can be swapped as well as an integer; the uint16_t 0x1234
  // becomes 0x3412.
  auto bytes = std::bit_cast<std::array<uint8_t, sizeof(T)>>(value);
  std::reverse(bytes.begin(), bytes.end());
  return std::bit_cast<T>(bytes);
}

template <class T>
T LoadBig(const void* bytes) {
  return SwapBytes(LoadLittle<T>(bytes));
}

template <class T>
void StoreBig(void* bytes, T value) {
  StoreLittle(bytes, SwapBytes(value));
}

}  // namespace pimora
