/*
 * Grows the context tree as literals are coded and searches the window for copies. Growth depends
 * on use counts kept in the models, so encoder and decoder stay alike only if both append the same
 * bytes, by the same calls, in the same order after a Reset(). The search changes nothing, so only
 * the encoder needs it.
 */
#include "codec/entropy/dictionary_model.h"

#include <algorithm>

#include "base/io/byte_order.h"

namespace pimora {
namespace {

// By depth, how often a slot must be used before a longer context is worth a model.
constexpr std::array<int, 4> kGrowthThresholds = {1, 8, 16, 32};
constexpr int kLastSlot = 255;

}  // namespace

void DictionaryModel::Reset() {
  root_.Initialize();
  slots_.Initialize();
  match_lengths_.Initialize();
  run_lengths_.Initialize();
  context_count_ = 0;
  recent_bytes_ = 0;
  write_position_ = 0;
  window_.fill(0);
  for (auto& ring : occurrences_) ring.fill(0);
  occurrence_counters_.fill(0);
}

void DictionaryModel::AppendLiteral(uint8_t byte, Context context) {
  Append(byte);
  if (context_count_ == contexts_.size() || context.depth == kMaxDepth) return;
  uint16_t& uses = context.model->sub_models[byte >> kSlotShifts[context.depth]].count;
  // A root slot qualifies at its first use, one at depth 1 at its eighth.
  if (++uses < kGrowthThresholds[context.depth]) return;

  const Context next = FindContext(recent_bytes_);
  if (next.depth > context.depth) return;
  next.model->sub_models[SubModelSlot(recent_bytes_, next.depth)].child =
      static_cast<int16_t>(context_count_);
  contexts_[context_count_++].InitializeFrom(*context.model);
}

DictionaryModel::Copy DictionaryModel::FindLongestCopy(std::span<const uint8_t> data) const {
  const size_t limit = std::min(data.size(), kMaxCopyLength);
  Copy best;
  if (limit < 2) return best;

  // A longer copy must agree in the two bytes at `probe`, which rules out most with one load.
  size_t probe = 0;
  for (int slot = 1; slot <= kLastSlot; ++slot) {
    const uint16_t position = Occurrence(slot);
    if (window_[position] != LastByte()) break;
    const uint8_t* candidate = &window_[position + 1];
    if (LoadLittle<uint16_t>(candidate + probe) != LoadLittle<uint16_t>(&data[probe])) continue;

    // Limits the copy to bytes already written. The subtraction wraps with the window: position
    // 65535 and write position 3 give 3.
    const size_t written_since = static_cast<uint16_t>(write_position_ - position - 1);
    const uint8_t* end = candidate + std::min(limit, written_since);
    const auto length =
        static_cast<size_t>(std::mismatch(candidate, end, data.begin()).first - candidate);
    // Only a longer copy replaces the best, so ties keep the more recent slot. After a length of
    // 5, `probe` is 4 and 6 is needed.
    if (length < probe + 2) continue;
    best = {slot, length};
    if (length == limit) break;
    probe = length - 1;
  }
  return best;
}

}  // namespace pimora
