// Two blocks of PCM that take turns, addressed by ever-growing frame numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/wave_format.h"

namespace pimora {

class BlockRing {
 public:
  // Starts afresh, silent.
  void Reset(const WaveFormat& format, uint32_t block_length) {
    block_length_ = block_length;
    frame_size_ = format.block_size;
    bytes_.assign(2 * size_t{block_length} * frame_size_, format.bits_per_sample == 8 ? 0x80 : 0);
  }

  uint32_t BlockLength() const { return block_length_; }
  uint32_t IndexOf(int64_t frame) const {
    return static_cast<uint32_t>(frame % (2 * int64_t{block_length_}));
  }

  // The frames lie within one block.
  std::span<uint8_t> At(int64_t first, uint32_t count) {
    return std::span(bytes_).subspan(IndexOf(first) * frame_size_, count * frame_size_);
  }

  // Calls `visit(first, count)` for each part of the range that lies in one block.
  template <class Visit>
  void ForEachPart(int64_t first, int64_t end, Visit visit) const {
    while (first < end) {
      const int64_t count = std::min(end - first, block_length_ - first % block_length_);
      visit(first, static_cast<uint32_t>(count));
      first += count;
    }
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t block_length_ = 0;
  size_t frame_size_ = 0;
};

}  // namespace pimora
