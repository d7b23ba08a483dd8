// The adaptive frequency model under the range coder. A symbol is coded by its place in `entries`,
// which stay sorted by count so that a linear search is short. Encoder and decoder must keep the
// same order, which makes the move rule and the halving threshold part of the stream format.
//
// A model holds nothing until Initialize() or InitializeFrom(), so that a pool of them costs no
// memory before it is used.
#pragma once

#include <array>
#include <cstdint>

namespace pimora {

struct TOVAKProbModel {
  static constexpr int kEscape = -1;
  static constexpr int kNotFound = -1;
  static constexpr int kNoChild = -1;
  static constexpr uint32_t kMaxEntries = 257;
  static constexpr uint32_t kMaxTotal = 0x2000;

  struct Entry {
    uint16_t count;
    int16_t symbol;
  };

  // A link to a model for a longer context; only the dictionary coder has any.
  struct SubModel {
    uint16_t count;
    int16_t child;
  };

  // Every byte value and the escape, equally likely.
  void Initialize();
  // The symbols that are frequent in `parent`, and the escape.
  void InitializeFrom(const TOVAKProbModel& parent);

  // Counts one more use of an entry, which may move it towards the front.
  void IncreaseSymbol(int index) {
    Entry entry = entries[index];
    ++entry.count;
    for (; index > 0 && entries[index - 1].count < entry.count; --index) {
      entries[index] = entries[index - 1];
    }
    entries[index] = entry;
    if (++total >= kMaxTotal) HalveCounts();
  }

  void HalveCounts();

  // The symbol's index, or kNotFound.
  int FindSymbol(int symbol) const;
  // Appends a symbol and returns its index; kNotFound when the model is full.
  int AddSymbol(int symbol);

  // About how many bits a symbol of the model, or the entry at an index, would take.
  int EstimateCodeLength(int symbol) const { return EstimateEntryLength(FindSymbol(symbol)); }
  int EstimateEntryLength(int index) const;

  uint32_t total;
  uint32_t entry_count;
  std::array<Entry, kMaxEntries> entries;
  std::array<SubModel, 128> sub_models;
};

}  // namespace pimora
