// The password cipher: the 256 bits of each 32-byte block are shuffled by a walk whose steps are
// the key's bytes. It keeps casual eyes out of a game's data and is no protection against an
// attacker: the number of set bits shows, and a block of zeros stays one.
//
// Stored archives depend on these choices, which must never change:
//  - A password under 32 bytes gets the byte 0xA7, and then each further byte at index n is
//    5 * key[n - 1] + key[(n - 1) / 2] + 1, modulo 256, until there are 32.
//  - A step that lands on a bit already taken moves up to the next free one, wrapping at 256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/object.h"

namespace pimora {

class YAVCipherBuffer : public ZAMObject {
  ZAM_CLASS(YAVCipherBuffer, ZAMObject);

  static constexpr size_t kBlockSize = 32;
  using Block = std::array<uint8_t, kBlockSize>;

  // An empty password stands for the setting PIMORA_DEFAULT_PASSWORD, which is "~" unless the
  // environment says otherwise.
  explicit YAVCipherBuffer(std::string_view password);

  // Both turn `input` into `output` and move on to the next block's shuffle.
  void EncodeBuffer();
  void DecodeBuffer();

  Block input{};
  Block output{};

 private:
  // For each bit of an enciphered block, the plain bit that it holds.
  using Shuffle = std::array<uint8_t, 8 * kBlockSize>;

  Shuffle MakeShuffle(size_t key_index) const;
  const Shuffle& NextShuffle();

  std::vector<uint8_t> key_;
  size_t key_index_ = 0;
  std::vector<Shuffle> shuffles_;  // By key index, made when first needed.
};

}  // namespace pimora
