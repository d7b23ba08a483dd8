// The adaptive state of the Huffman and arithmetic stream codes, which an encoder and its decoder
// keep identical. Both predict a value from the one before it and code runs of zeros by length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/entropy/huffman_tree.h"
#include "codec/entropy/prob_model.h"

namespace pimora {

class HuffmanTables {
 public:
  void Reset(bool tree_per_byte) {
    context_mask_ = tree_per_byte ? 0xFF : 0;
    for (int context = 0; context <= context_mask_; ++context) trees_[context].Initialize();
    zero_runs.Initialize();
    previous_byte = 0;
  }

  TOVAKHuffmanTree& CurrentTree() { return trees_[previous_byte & context_mask_]; }
  TOVAKHuffmanTree& TreeAfter(int32_t byte) { return trees_[byte & context_mask_]; }

  TOVAKHuffmanTree zero_runs;
  uint8_t previous_byte = 0;

 private:
  std::array<TOVAKHuffmanTree, 256> trees_;
  int context_mask_ = 0;
};

struct ArithmeticTables {
  // The context after a word too large for one symbol.
  static constexpr int kAfterEscape = 256;
  static constexpr size_t kMaxFurtherZeros = 255;

  void Reset() {
    for (TOVAKProbModel& model : models) model.Initialize();
    low_bytes.Initialize();
    high_bytes.Initialize();
    zero_runs.Initialize();
    context = 0;
  }

  TOVAKProbModel& CurrentModel() { return models[context]; }

  std::array<TOVAKProbModel, kAfterEscape + 1> models;
  TOVAKProbModel low_bytes;
  TOVAKProbModel high_bytes;
  TOVAKProbModel zero_runs;
  int context = 0;
};

}  // namespace pimora
