/*
 * Shares out lines through one flag per line, so that a line taken by Claim() is passed over by
 * ClaimRun() and the other way round.
 */
#include "engine/render3d/trace/line_band.h"

namespace pimora {

void LineBand::Begin(const Rect& area) {
  area_ = area.IsEmpty() ? Rect() : area;
  next_line_ = area_.top;
  const auto lines = static_cast<size_t>(area_.Height());
  // Atomics can be neither copied nor moved, so the vector is replaced, not resized.
  if (claimed_.size() < lines) claimed_ = std::vector<std::atomic<bool>>(lines);
  for (size_t i = 0; i < lines; ++i) claimed_[i].store(false, std::memory_order_relaxed);
}

Rect LineBand::ClaimRun(int32_t maximum, int32_t reserve) {
  int32_t top = next_line_;
  if (int64_t{top} + reserve > area_.bottom) return {};
  while (top <= area_.bottom && !Claim(top)) ++top;
  if (top > area_.bottom) {
    next_line_ = top;
    return {};
  }

  int32_t end = top + 1;
  while ((maximum == 0 || end - top < maximum) && end <= area_.bottom && Claim(end)) ++end;
  next_line_ = end;
  return {area_.left, top, area_.right, end - 1};
}

}  // namespace pimora
