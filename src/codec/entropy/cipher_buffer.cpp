/*
 * Rearranges the bits of one block at a time, with a shuffle derived from the key and from the
 * block's place in the sequence. The constructor brings the key to at least one block's length,
 * and NextShuffle() makes one shuffle for each key index and reuses them in rotation. Encoding and
 * decoding advance the same index, so a reader needs an object of its own and must take the blocks
 * in order from the first.
 */
#include "codec/entropy/cipher_buffer.h"

#include <bitset>
#include <cstdlib>

namespace pimora {
namespace {

constexpr uint8_t kPasswordTerminator = 0xA7;

std::string_view DefaultPassword() {
  const char* setting = std::getenv("PIMORA_DEFAULT_PASSWORD");
  return setting != nullptr && *setting != '\0' ? setting : "~";
}

// Bits are numbered from the top of the first byte.
int BitAt(const YAVCipherBuffer::Block& block, size_t bit) {
  return block[bit / 8] >> (7 - bit % 8) & 1;
}

}  // namespace

YAVCipherBuffer::YAVCipherBuffer(std::string_view password) {
  if (password.empty()) password = DefaultPassword();
  key_.assign(password.begin(), password.end());
  if (key_.size() < kBlockSize) key_.push_back(kPasswordTerminator);
  while (key_.size() < kBlockSize) {
    // For the password "A" the third byte is 5 * 167 + 65 + 1 = 901, stored as 133.
    const size_t last = key_.size() - 1;
    key_.push_back(static_cast<uint8_t>(5 * key_[last] + key_[last / 2] + 1));
  }
}

void YAVCipherBuffer::EncodeBuffer() {
  const Shuffle& shuffle = NextShuffle();
  for (size_t byte = 0; byte < kBlockSize; ++byte) {
    int value = 0;
    for (size_t bit = 0; bit < 8; ++bit) value = value << 1 | BitAt(input, shuffle[8 * byte + bit]);
    output[byte] = static_cast<uint8_t>(value);
  }
}

void YAVCipherBuffer::DecodeBuffer() {
  const Shuffle& shuffle = NextShuffle();
  // The loop sets bits with OR, so the previous block must be cleared.
  output.fill(0);
  for (size_t bit = 0; bit < shuffle.size(); ++bit) {
    const uint8_t home = shuffle[bit];
    output[home / 8] |= static_cast<uint8_t>(BitAt(input, bit) << (7 - home % 8));
  }
}

YAVCipherBuffer::Shuffle YAVCipherBuffer::MakeShuffle(size_t key_index) const {
  Shuffle shuffle;
  std::bitset<8 * kBlockSize> taken;
  uint8_t position = 0;
  for (uint8_t& source : shuffle) {
    // Eight bits wrap at 256, exactly the number of bits in a block.
    position += key_[key_index];
    if (++key_index == key_.size()) key_index = 0;
    while (taken[position]) ++position;
    taken[position] = true;
    source = position;
  }
  return shuffle;
}

const YAVCipherBuffer::Shuffle& YAVCipherBuffer::NextShuffle() {
  // The index rises by one from 0, so a missing shuffle is always the next to append.
  if (key_index_ == shuffles_.size()) shuffles_.push_back(MakeShuffle(key_index_));
  const Shuffle& shuffle = shuffles_[key_index_];
  if (++key_index_ == key_.size()) key_index_ = 0;
  return shuffle;
}

}  // namespace pimora
