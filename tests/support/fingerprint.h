// A 32-bit FNV-1a digest, for tests that pin what a codec stores or gives back.
#pragma once

#include <cstdint>
#include <span>

namespace pimora::test {

inline uint32_t Fingerprint(std::span<const uint8_t> bytes) {
  uint32_t hash = 2166136261;
  for (const uint8_t byte : bytes) hash = (hash ^ byte) * 16777619;
  return hash;
}

}  // namespace pimora::test
