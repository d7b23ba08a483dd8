// Data and files for the codec tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "base/io/memory_file.h"

namespace pimora::test {

using Bytes = std::vector<uint8_t>;

inline Bytes BytesOf(std::string_view text) { return {text.begin(), text.end()}; }
inline Bytes BytesOf(const EMemoryFile& file) {
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

inline Bytes ReadRest(ZAMFileObject& file) {
  Bytes bytes;
  uint8_t piece[1000];
  while (const size_t count = file.Read(piece, sizeof piece)) {
    bytes.insert(bytes.end(), piece, piece + count);
  }
  return bytes;
}

// Noise, small values, runs of zeros and repeated passages. The same on every system.
inline Bytes MixedBytes(size_t size) {
  std::mt19937 random(1);
  Bytes bytes = {1};
  while (bytes.size() < size) {
    const size_t length = 1 + random() % 400;
    const size_t source = random() % bytes.size();
    const auto kind = random() % 5;
    for (size_t i = 0; i < length; ++i) {
      const auto noise = static_cast<uint8_t>(random());
      const uint8_t choices[] = {0, noise, noise, static_cast<uint8_t>(noise % 5 - 2),
                                 bytes[source + i]};
      bytes.push_back(choices[kind]);
    }
  }
  bytes.resize(size);
  return bytes;
}

// Refuses writes once `room` bytes have been written, as a full disk would.
class CrampedFile : public EMemoryFile {
 public:
  explicit CrampedFile(size_t room) : room_(room) {}

  size_t Write(const void* buffer, size_t size) override {
    size = std::min(size, room_);
    room_ -= size;
    return EMemoryFile::Write(buffer, size);
  }

 private:
  size_t room_;
};

}  // namespace pimora::test
