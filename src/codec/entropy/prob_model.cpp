/*
 * Sets up, grows and halves a list of counted symbols, heaviest first. Each step here that changes
 * a count keeps `total` equal to their sum. New symbols join at the back with a count of 1, which
 * cannot break the order.
 */
#include "codec/entropy/prob_model.h"

#include <bit>
#include <span>

namespace pimora {
namespace {

// A new context inherits this fraction of its parent's counts.
constexpr int kInheritanceDivisor = 16;

}  // namespace

void TOVAKProbModel::Initialize() {
  total = kMaxEntries;
  entry_count = kMaxEntries;
  for (int16_t symbol = 0; symbol < 256; ++symbol) entries[symbol] = {1, symbol};
  entries.back() = {1, kEscape};
  sub_models.fill({0, kNoChild});
}

void TOVAKProbModel::InitializeFrom(const TOVAKProbModel& parent) {
  total = 0;
  entry_count = 0;
  for (const Entry& entry : std::span(parent.entries).first(parent.entry_count)) {
    const auto count = static_cast<uint16_t>(entry.count / kInheritanceDivisor);
    // Counts fall along the list, so the first to reach 0 ends the copy: 40 gives 2, 15 gives 0.
    if (count == 0) break;
    if (entry.symbol == kEscape) continue;
    entries[entry_count++] = {count, entry.symbol};
    total += count;
  }
  // The escape restarts at 1, behind the others, whatever its count in the parent.
  AddSymbol(kEscape);
  sub_models.fill({0, kNoChild});
}

void TOVAKProbModel::HalveCounts() {
  total = 0;
  for (Entry& entry : std::span(entries).first(entry_count)) {
    // Rounding up keeps a count of 1 at 1, so no entry drops to 0.
    entry.count = static_cast<uint16_t>((entry.count + 1) / 2);
    total += entry.count;
  }
  for (SubModel& sub_model : sub_models) sub_model.count /= 2;
}

int TOVAKProbModel::FindSymbol(int symbol) const {
  for (uint32_t index = 0; index < entry_count; ++index) {
    if (entries[index].symbol == symbol) return static_cast<int>(index);
  }
  return kNotFound;
}

int TOVAKProbModel::AddSymbol(int symbol) {
  if (entry_count == kMaxEntries) return kNotFound;
  entries[entry_count] = {1, static_cast<int16_t>(symbol)};
  ++total;
  return static_cast<int>(entry_count++);
}

// The number of doublings that take the count to the total.
int TOVAKProbModel::EstimateEntryLength(int index) const {
  const uint32_t count = entries[index].count;
  const int doublings = std::countl_zero(count) - std::countl_zero(total);
  // With a total of 20, a count of 3 takes 3 doublings (24), but 2 only reaches 16 and needs a
  // fourth.
  return (count << doublings) < total ? doublings + 1 : doublings;
}

}  // namespace pimora
