// Where the lossy codec loses: coefficients become signed bytes. Two tables give the step of each
// coefficient for the whole frame, and each macroblock scales them by a pair of exponents, finer
// for fine detail and coarser where a byte would otherwise overflow.
#pragma once

#include <array>
#include <cstdint>

#include "image/codec/encoder_parameters.h"
#include "image/codec/forward_transform.h"
#include "image/codec/payload.h"

namespace pimora {

class Quantizer {
 public:
  using Table = std::array<uint8_t, payload::kBlockArea>;  // Each step minus one, in scan order.

  Quantizer(const TOVAKEncodeParameters& parameters, const payload::MacroblockLayout& layout,
            bool lapped, bool is_difference);

  void BuildQuantisationTables(double scale);
  const std::array<Table, 2>& Tables() const { return tables_; }

  // Writes the macroblock's interleaved coefficient bytes and its two exponents. `unpredicted`
  // marks a macroblock of a difference frame that has no reference.
  void QuantizeMacroblock(const CoefficientBlock* blocks, bool unpredicted, int8_t* bytes,
                          int8_t* exponents) const;

 private:
  // What one block gives up: coefficients below a threshold, and all from a scan position on.
  struct Pruning {
    int threshold;
    int cut_off;
    int finer_steps = 0;  // The block's vote for lowering its macroblock's exponent.
  };

  void SetStep(int table, int index, float weight);
  Pruning ChoosePruning(const CoefficientBlock& block, int table) const;
  float LargestQuotient(const CoefficientBlock* blocks, int table) const;
  void Prune(CoefficientBlock& quotients, const Pruning& pruning) const;

  const TOVAKEncodeParameters parameters_;
  const payload::MacroblockLayout layout_;
  const bool lapped_;
  const bool is_difference_;

  std::array<Table, 2> tables_{};
  std::array<CoefficientBlock, 2> reciprocals_{};
};

}  // namespace pimora
